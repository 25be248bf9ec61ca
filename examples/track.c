/* footfall-track: orientation and position of one foot-worn sensor, sample by sample.
 *
 *   footfall-track SAMPLES        (SAMPLES "-" reads standard input)
 *
 * The tracker is a C interface that takes samples, not files, so this host reads a plain text
 * stream of samples:
 *
 *   # a comment line
 *   fs 256                          the sampling frequency in Hz, before the first sample
 *   ax ay az gx gy gz               one sample: acceleration in g, angular rate in deg/s
 *   ax ay az gx gy gz mx my mz      or with the magnetic field, in the magnetometer's units
 *
 * all in the sensor's axes. footfall-simulate writes such a stream for the demo; a host with its
 * own recordings would write the accelerometer and gyroscope datasets the same way.
 *
 * Prints one line per second once the tracker has found its initial rest, and the last sample's:
 * the time (s), the orientation quaternion (w, x, y, z; sensor to world, world z up) and the
 * position (m, world frame, from where the tracker started). Exit status 1 on a malformed stream
 * (an "fs" that is not a whole number of Hz, a line that is not 6 or 9 finite numbers and blanks),
 * a state that is no longer finite or output that cannot be written, each said on standard error
 * with the line's number where there is one; 2 for usage. */
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <footfall/tracker/tracker.h>

enum { kLineCapacity = 512 };

static const char kUsage[] =
    "usage: footfall-track SAMPLES\n"
    "  Tracks orientation and position over a text stream of samples (\"-\": standard input).\n";

/* Reads the next line, without its line feed, into `line`. A line longer than the buffer is read
 * to its end all the same, so that the next line keeps its number, and sets *too_long. A NUL byte
 * is kept as a byte that no number or keyword holds, so that its line is refused as malformed
 * rather than cut short at it. Returns 0 at the end of the input. */
static int read_line(FILE* input, char* line, int capacity, int* too_long) {
  int length = 0;
  int c = fgetc(input);
  *too_long = 0;
  if (c == EOF) return 0;
  for (; c != EOF && c != '\n'; c = fgetc(input)) {
    if (length == capacity - 1) {
      *too_long = 1;
      continue;
    }
    line[length++] = c == '\0' ? '\x7f' : (char)c;
  }
  line[length] = '\0';
  return 1;
}

static int blank(const char* text) {
  while (isspace((unsigned char)*text)) ++text;
  return *text == '\0';
}

/* Reads one sample line: 6 or 9 finite numbers apart by blanks, and nothing else. Returns the count,
 * or 0 for anything else: trailing text, a tenth number, "nan" or a value beyond float. */
static int parse_sample(const char* line, float values[9]) {
  const char* at = line;
  int count = 0;
  for (;;) {
    char* end;
    while (isspace((unsigned char)*at)) ++at;
    if (*at == '\0') break;
    if (count == 9) return 0;
    values[count] = strtof(at, &end);
    if (end == at || !isfinite(values[count]) || (*end != '\0' && !isspace((unsigned char)*end))) return 0;
    ++count;
    at = end;
  }
  return count == 6 || count == 9 ? count : 0;
}

/* Reads "fs HZ" with HZ a whole number from 1 to INT_MAX and nothing after it but blanks. Returns
 * the frequency, or 0 for anything else: "fs 256.9", "fs 1e9" and "fs 4294967297" are refused, not
 * rounded or cut. */
static int parse_frequency(const char* line) {
  const char* digits;
  char* end;
  long value;
  if (strncmp(line, "fs", 2) != 0 || !isspace((unsigned char)line[2])) return 0;
  digits = line + 2;
  while (isspace((unsigned char)*digits)) ++digits;
  if (!isdigit((unsigned char)*digits)) return 0;
  errno = 0;
  value = strtol(digits, &end, 10);
  if (errno == ERANGE || value < 1 || value > INT_MAX) return 0;
  while (isspace((unsigned char)*end)) ++end;
  return *end == '\0' ? (int)value : 0;
}

static int finite_state(const tracker_output* out) {
  int i;
  for (i = 0; i < 4; ++i) {
    if (!isfinite(out->quaternion[i])) return 0;
  }
  for (i = 0; i < 3; ++i) {
    if (!isfinite(out->position[i])) return 0;
  }
  return 1;
}

static void print_state(double time_s, const tracker_output* out) {
  printf("%9.3f  %8.5f %8.5f %8.5f %8.5f  %9.3f %9.3f %9.3f\n", time_s, out->quaternion[0],
         out->quaternion[1], out->quaternion[2], out->quaternion[3], out->position[0], out->position[1],
         out->position[2]);
}

static int track(FILE* input) {
  tracker_state state;
  tracker_output out;
  char line[kLineCapacity];
  int fs = 0;
  long line_number = 0;
  long samples = 0;
  long tracked = 0; /* samples since the orientation was set */
  double last_time_s = 0.0;

  int too_long = 0;

  memset(&out, 0, sizeof out);
  while (read_line(input, line, kLineCapacity, &too_long)) {
    float v[9];
    int count;
    ++line_number;
    if (line[0] == '#') continue;
    if (too_long) {
      fprintf(stderr, "footfall-track: line %ld: longer than %d characters\n", line_number,
              kLineCapacity - 1);
      return 1;
    }
    if (blank(line)) continue;
    if (fs == 0) {
      fs = parse_frequency(line);
      if (fs == 0) {
        fprintf(stderr,
                "footfall-track: line %ld: expected \"fs HZ\" before the samples, HZ a whole number of Hz "
                "from 1 to %d\n",
                line_number, INT_MAX);
        return 1;
      }
      init_tracker(&state, fs, 1);
      printf("#  time_s        qw       qx       qy       qz       px_m      py_m      pz_m\n");
      continue;
    }
    count = parse_sample(line, v);
    if (count == 0) {
      fprintf(stderr, "footfall-track: line %ld: expected 6 or 9 finite numbers and nothing else\n",
              line_number);
      return 1;
    }
    /* One sample in, then every buffered sample out: the buffer never fills. */
    add_to_tracker_buffer(&state, &v[0], &v[3], count == 9 ? &v[6] : NULL);
    while (run_tracker(&state, &out) != 0) {
      last_time_s = (double)samples / fs;
      if (state.initialized && tracked++ % fs == 0) print_state(last_time_s, &out);
      ++samples;
    }
  }
  if (ferror(input)) {
    perror("footfall-track");
    return 1;
  }
  if (fs == 0) {
    fprintf(stderr, "footfall-track: no \"fs HZ\" line and no samples\n");
    return 1;
  }
  if (!state.initialized) {
    fprintf(stderr, "footfall-track: the sensor never rested long enough to start tracking\n");
    return 1;
  }
  print_state(last_time_s, &out);
  if (!finite_state(&out)) {
    fprintf(stderr, "footfall-track: the tracker's state is no longer finite\n");
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  FILE* input;
  int status;
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(kUsage, stdout);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 2) {
    fputs(kUsage, stderr);
    return 2;
  }
  input = strcmp(argv[1], "-") == 0 ? stdin : fopen(argv[1], "r");
  if (input == NULL) {
    perror(argv[1]);
    return 1;
  }
  status = track(input);
  if (input != stdin) fclose(input);
  /* All that was printed must have reached standard output: a full disk or a closed output is a
   * failure, not a result. */
  errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "footfall-track: the output could not be written to standard output (%s)\n",
            errno != 0 ? strerror(errno) : "write error");
    status = 1;
  }
  return status;
}

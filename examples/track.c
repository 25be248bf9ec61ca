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
 * position (m, world frame, from where the tracker started). Exit status 1 on a malformed stream,
 * 2 for usage. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <footfall/tracker/tracker.h>

enum { kLineCapacity = 512 };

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

  memset(&out, 0, sizeof out);
  while (fgets(line, sizeof line, input) != NULL) {
    float v[9];
    int count;
    ++line_number;
    if (line[0] == '#' || line[0] == '\n') continue;
    if (fs == 0) {
      if (sscanf(line, "fs %d", &fs) != 1 || fs <= 0) {
        fprintf(stderr, "footfall-track: line %ld: expected \"fs HZ\" before the samples\n", line_number);
        return 1;
      }
      init_tracker(&state, fs, 1);
      printf("#  time_s        qw       qx       qy       qz       px_m      py_m      pz_m\n");
      continue;
    }
    count = sscanf(line, "%f %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                   &v[8]);
    if (count != 6 && count != 9) {
      fprintf(stderr, "footfall-track: line %ld: expected 6 or 9 numbers\n", line_number);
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
  return 0;
}

int main(int argc, char** argv) {
  FILE* input;
  int status;
  if (argc != 2) {
    fprintf(stderr,
            "usage: footfall-track SAMPLES\n"
            "  Tracks orientation and position over a text stream of samples (\"-\": standard input).\n");
    return 2;
  }
  input = strcmp(argv[1], "-") == 0 ? stdin : fopen(argv[1], "r");
  if (input == NULL) {
    perror(argv[1]);
    return 1;
  }
  status = track(input);
  if (input != stdin) fclose(input);
  return status;
}

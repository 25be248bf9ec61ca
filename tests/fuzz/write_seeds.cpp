// Writes the seed corpora of the fuzz targets: footfall_fuzz_seeds <folder> fills <folder>/read_sync,
// <folder>/walk_road and <folder>/run_road. The walking and running seeds are simulated recordings
// short enough to fuzz quickly that reach the report with the settings beside them, so that the
// fuzzer starts from inputs that pass every stage. When FOOTFALL_RECORDINGS names the folder of real
// recordings, those seed the targets too. Some seeds store a data page out of place, as a device
// that writes its pages out of turn leaves them: the reader must give the datasets of the file in
// order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Geometry>

#include "fuzz_input.h"
#include "simulator/recording_writer.h"
#include "simulator/run_simulator.h"
#include "simulator/simulated_recording.h"
#include "simulator/walk_simulator.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using footfall::fuzz::SettingsBytes;

// The smallest 16-bit value, -32768, is the code that SettingsBytes::tenths() turns into NaN. Any
// field the targets read as tenths can hold it.
constexpr std::int16_t kWhole = SettingsBytes::kNaNCode;  // a window edge at NaN: the whole recording

// Writes the high byte first, since SettingsBytes::i16() reads the high byte first. The cast to
// unsigned keeps the bit pattern of a negative value, so kWhole becomes the bytes 0x80 0x00.
void put16(Bytes& bytes, std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  bytes.push_back(static_cast<std::uint8_t>(bits >> 8U));
  bytes.push_back(static_cast<std::uint8_t>(bits & 0xFFU));
}

Bytes read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The name is the identity of a seed within its folder: writing the same name again replaces the
// earlier file, so every seed of a folder needs a name of its own.
void write_seed(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::ios_base::failure("cannot write " + (folder / name).string());
}

// The recording with data page `from` stored as page `to` (data pages counted from 0, whole pages
// only; a shorter last page stays last).
Bytes with_page_moved(const Bytes& file, std::size_t from, std::size_t to) {
  constexpr std::size_t kPage = 512;
  // The first 512 bytes come before the data pages and are not counted. A file of 2000 bytes has
  // 2000 / 512 = 3 full pages, so 2 whole data pages, and 464 bytes left over as the shorter last
  // page.
  const std::size_t whole_pages = file.size() / kPage - 1;
  if (std::max(from, to) >= whole_pages) throw std::invalid_argument("no such data page");
  // Data page k starts one page further into the file than its number says. With k equal to
  // whole_pages this is the end of the last whole page, which is where the shorter last page
  // begins.
  const auto page_at = [&](std::size_t k) {
    return file.begin() + static_cast<std::ptrdiff_t>(kPage * (k + 1));
  };
  Bytes moved(file.begin(), page_at(0));
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < whole_pages; ++k) {
    if (k != from) order.push_back(k);
  }
  // The page was left out of the list first, so `to` is its place in the finished file and not in
  // the old one. With 5 pages, from 1 and to 3, the list 0 2 3 4 becomes 0 2 3 1 4. The largest
  // allowed `to`, whole_pages - 1, appends at the end.
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), from);
  for (const std::size_t k : order) moved.insert(moved.end(), page_at(k), page_at(k + 1));
  // Copies what follows the whole pages, which is nothing when the file size is a multiple of 512.
  // The result therefore has the same size as the input.
  moved.insert(moved.end(), page_at(whole_pages), file.end());
  return moved;
}

// Pages moved forward, back and to the front, across several 512-sample blocks of a component.
std::vector<Bytes> moved_page_copies(const Bytes& file) {
  const std::size_t whole_pages = file.size() / 512 - 1;
  // Below 8 whole data pages the fixed target place 4 and the fractions leave too little room, so
  // there are no copies and callers must expect an empty list. With 20 pages the moves are 19 to
  // 0, 6 to 4 and 1 to 15.
  if (whole_pages < 8) return {};
  return {with_page_moved(file, whole_pages - 1, 0), with_page_moved(file, whole_pages * 3 / 10, 4),
          with_page_moved(file, 1, whole_pages * 3 / 4)};
}

// The file bytes of the two feet, right foot first (the radio master).
std::vector<Bytes> feet_files(const qx_IMU& right, const qx_IMU& left, const fs::path& scratch) {
  // Each call overwrites the same two scratch files, which works because the bytes are in memory
  // before the function returns. The returned order fixes the foot indices of the seeds: the right
  // foot is recording 0 and the left foot is recording 1.
  const fs::path right_path = scratch / "right.bin";
  const fs::path left_path = scratch / "left.bin";
  footfall::sim::write_recording_pair(right_path.string(), right, left_path.string(), left);
  return {read_file(right_path), read_file(left_path)};
}

// The right-hand factor acts first: a vector is rolled about x and then turned about the fixed z
// axis. Both angles are in degrees.
Eigen::Quaterniond turned(double yaw_deg, double roll_deg) {
  const double rad = std::numbers::pi / 180.0;
  return Eigen::Quaterniond(Eigen::AngleAxisd(yaw_deg * rad, Eigen::Vector3d::UnitZ()) *
                            Eigen::AngleAxisd(roll_deg * rad, Eigen::Vector3d::UnitX()));
}

// --- walking ---------------------------------------------------------------------------------

struct WalkSeed {
  std::uint8_t flags = 0b0000'0011;  // two synchronised recordings, "v2+"
  std::int16_t calibration[2] = {kWhole, kWhole};
  std::int16_t temporal[2] = {kWhole, kWhole};
  std::int8_t left = -1;
  std::int8_t right = -1;
  std::int8_t foot_length_cm = 28;
  std::int8_t shoe_size_cm = 0;
  std::int8_t discard_init = 0;
  // In the order the walking target reads them: discarded turn cycles, turn cycles, discarded
  // initiation cycles, initiation cycles. 127 is that target's kNoPosition and leaves a list
  // empty.
  std::int8_t positions[4] = {127, 127, 127, 127};
  // Bit 0 asks for report_step_length.
  std::uint8_t more = 0;
};

// The order and widths must match the reads in the walking target: 1 byte of flags, 8 of window
// edges, 5 single values, 4 positions and 1 last byte make its kSettingsBytes of 19. With another
// total, split_input would take the length and the recordings from the wrong offset.
Bytes walk_settings(const WalkSeed& seed) {
  Bytes bytes{seed.flags};
  for (const std::int16_t t : seed.calibration) put16(bytes, t);
  for (const std::int16_t t : seed.temporal) put16(bytes, t);
  for (const std::int8_t v :
       {seed.left, seed.right, seed.foot_length_cm, seed.shoe_size_cm, seed.discard_init}) {
    // A negative value travels as its two's complement byte, so -1 is stored as 255 and i8() gives
    // -1 back.
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  for (const std::int8_t p : seed.positions) bytes.push_back(static_cast<std::uint8_t>(p));
  bytes.push_back(seed.more);
  return bytes;
}

void write_walk_seeds(const fs::path& folder, const fs::path& scratch) {
  footfall::sim::WalkSettings plain;
  // Few strides at a low rate keep the files small, and so each run of the fuzzer short.
  plain.frequency = 128;
  plain.strides = 6;
  plain.standing_s = 2.0;
  const auto walk = footfall::sim::simulate_walk(plain);
  const std::vector<Bytes> feet = feet_files(walk.right.imu, walk.left.imu, scratch);
  write_seed(folder, "two-feet-v2plus", footfall::fuzz::join_input(walk_settings({}), feet));

  WalkSeed v1;
  v1.flags = 0b0010'0011;  // "v1"
  v1.discard_init = 1;
  // Entry 1 puts cycle 2 in the turn list, and entry 3 puts cycle 0 in the initiation list. Zero
  // is a real position here, as just 127 means none.
  v1.positions[1] = 2;
  v1.positions[3] = 0;
  v1.more = 1;
  write_seed(folder, "two-feet-v1", footfall::fuzz::join_input(walk_settings(v1), feet));

  WalkSeed fixed_sides;
  fixed_sides.flags = 0b0001'1011;  // fixed foot order, turns left out, "v2"
  // These indices follow the order of feet_files, right foot first.
  fixed_sides.left = 1;
  fixed_sides.right = 0;
  fixed_sides.shoe_size_cm = 27;
  // Windows are in tenths of a second: calibration runs from 0 to 2.0 s, the length of standing_s,
  // and the temporal window from 0.5 to 12.0 s.
  fixed_sides.calibration[0] = 0;
  fixed_sides.calibration[1] = 20;
  fixed_sides.temporal[0] = 5;
  fixed_sides.temporal[1] = 120;
  fixed_sides.positions[0] = 1;
  write_seed(folder, "two-feet-sides-windows", footfall::fuzz::join_input(walk_settings(fixed_sides), feet));

  WalkSeed one_foot;
  // Bit 0 is clear, so the target takes everything after the length field as one recording, and
  // bit 1 is clear, so nothing is synchronised. Bits 4 and 5 together give 3, the last entry of
  // kVersions.
  one_foot.flags = 0b0011'0000;  // extended "v1"
  write_seed(folder, "one-foot", footfall::fuzz::join_input(walk_settings(one_foot), {feet[1]}));
  // The first copy has the last whole data page at the front. at(0) throws when the recording has
  // fewer than 8 whole data pages, so the simulated walk must stay longer than that.
  write_seed(folder, "one-foot-page-moved",
             footfall::fuzz::join_input(walk_settings(one_foot), {moved_page_copies(feet[1]).at(0)}));

  footfall::sim::WalkSettings turning = plain;
  turning.frequency = 256;
  turning.strides = 5;
  turning.turns = {{1, 2, 90.0}};
  turning.right_mounting = turned(90.0, 10.0);
  turning.left_mounting = turned(-150.0, 180.0);
  const auto turned_walk = footfall::sim::simulate_walk(turning);
  write_seed(folder, "turning-mounted",
             footfall::fuzz::join_input(walk_settings({}),
                                        feet_files(turned_walk.right.imu, turned_walk.left.imu, scratch)));
}

// --- running ---------------------------------------------------------------------------------

struct RunSeed {
  std::uint8_t flags = 0b0000'1011;  // two synchronised recordings, relaxed still detection
  std::int8_t midswing_method = 1;
  std::int16_t calibration[2] = {kWhole, kWhole};
  std::int16_t temporal[2] = {kWhole, kWhole};
  // NaN as the cut-off too, not a frequency; the default flags leave apply_lowpass off.
  std::int16_t cutoff_tenths_hz = kWhole;
  // Matches feet_files, which puts the right foot first. A seed with one recording has to change
  // these.
  std::int8_t left = 1;
  std::int8_t right = 0;
  std::int16_t speed_covariate = 0;
  std::uint8_t height = 180;
  std::uint8_t weight = 70;
  std::uint8_t age = 30;
};

// Must follow the reads of the running target: flags and method, 8 bytes of window edges, 2 of
// cut-off, 2 foot indices, 2 of speed covariate and 3 single bytes, together its kSettingsBytes of
// 19.
Bytes run_settings(const RunSeed& seed) {
  Bytes bytes{seed.flags, static_cast<std::uint8_t>(seed.midswing_method)};
  for (const std::int16_t t : seed.calibration) put16(bytes, t);
  for (const std::int16_t t : seed.temporal) put16(bytes, t);
  put16(bytes, seed.cutoff_tenths_hz);
  bytes.push_back(static_cast<std::uint8_t>(seed.left));
  bytes.push_back(static_cast<std::uint8_t>(seed.right));
  put16(bytes, seed.speed_covariate);
  bytes.insert(bytes.end(), {seed.height, seed.weight, seed.age});
  return bytes;
}

void write_run_seeds(const fs::path& folder, const fs::path& scratch) {
  footfall::sim::RunSettings plain;
  plain.frequency = 128;
  plain.barometer_frequency = 32;
  plain.strides = 12;
  plain.standing_s = 3.0;
  const auto run = footfall::sim::simulate_run(plain);
  const std::vector<Bytes> feet = feet_files(run.right.imu, run.left.imu, scratch);
  write_seed(folder, "two-feet", footfall::fuzz::join_input(run_settings({}), feet));

  RunSeed filtered;
  filtered.flags = 0b0010'0111;  // low-pass, strict still detection, full race side
  filtered.midswing_method = 0;
  // Tenths again: a cut-off of 30.0 Hz, below half the 128 Hz sampling rate, a temporal window
  // from 2.0 to 15.0 s and a speed covariate of 1.5.
  filtered.cutoff_tenths_hz = 300;
  filtered.temporal[0] = 20;
  filtered.temporal[1] = 150;
  filtered.speed_covariate = 15;
  write_seed(folder, "two-feet-filtered", footfall::fuzz::join_input(run_settings(filtered), feet));

  RunSeed one_foot;
  one_foot.flags = 0b0000'1000;
  // The single recording is the right foot at index 0, so the left foot must not keep its default
  // index of 1.
  one_foot.left = -1;
  write_seed(folder, "one-foot", footfall::fuzz::join_input(run_settings(one_foot), {feet[0]}));

  footfall::sim::RunSettings mounted = plain;
  mounted.frequency = 256;
  mounted.strides = 10;
  mounted.climb_m_per_s = 0.3;
  mounted.strike_angle_deg = -5.0;
  mounted.right_mounting = turned(45.0, 0.0);
  mounted.left_mounting = turned(180.0, 20.0);
  const auto mounted_run = footfall::sim::simulate_run(mounted);
  write_seed(folder, "mounted-climbing",
             footfall::fuzz::join_input(run_settings({}),
                                        feet_files(mounted_run.right.imu, mounted_run.left.imu, scratch)));
}

// --- reading and synchronisation ----------------------------------------------------------------

void write_read_seeds(const fs::path& folder) {
  using footfall::simulator::RecordingBuilder;
  constexpr int kBase = 64;
  constexpr int kSamples = 80;
  // The period is counted in samples, not seconds. The third column runs at twice the frequency
  // and half the amplitude, so the three axes differ from each other.
  const auto wave = [](int n, double period) {
    Eigen::MatrixX3d values(n, 3);
    for (int i = 0; i < n; ++i) {
      const double phase = 2.0 * std::numbers::pi * i / period;
      values.row(i) << std::sin(phase), std::cos(phase), 0.5 * std::sin(2.0 * phase);
    }
    return values;
  };
  // Each sensor gets a count in proportion to its rate, so that all cover the same 1.25 s: 80
  // samples at 64 Hz, 20 at 16 Hz and 40 at 32 Hz. Changing kSamples or kBase must keep both
  // divisible by 4.
  const auto fill = [&](RecordingBuilder& builder) {
    builder.accelerometer(wave(kSamples, 16.0), kBase, 8)
        .gyroscope(300.0 * wave(kSamples, 20.0), kBase, 1000)
        .barometer(Eigen::VectorXd::LinSpaced(kSamples / 4, 1000.0, 1001.0),
                   Eigen::VectorXd::Constant(kSamples / 4, 21.5), kBase / 4)
        .magnetometer(20.0 * wave(kSamples / 2, 12.0), kBase / 2)
        .events({0.25, 0.75}, {3, 200});
  };

  footfall::simulator::RecordingPair pair = footfall::simulator::radio_pair(kBase, 0.2);
  fill(pair.master);
  fill(pair.follower);
  const std::vector<Bytes> radio = {pair.master.bytes(), pair.follower.bytes()};
  // Settings byte: bit 0 two recordings, bits 1 and 2 the reader, bit 3 a second read.
  write_seed(folder, "radio-pair", footfall::fuzz::join_input({0b0001}, radio));
  // 0b1011 has bit 0 for two recordings, reader (0b1011 >> 1) & 3 = 1, which is qxl_read, and bit
  // 3 for the second read into the same records.
  write_seed(folder, "radio-pair-reread-base-table", footfall::fuzz::join_input({0b1011}, radio));
  // 0b0100 selects reader 2, qx_read_ex with the full table, on a single recording.
  write_seed(folder, "one-recording", footfall::fuzz::join_input({0b0100}, {radio[0]}));

  RecordingBuilder master(kBase);
  RecordingBuilder follower(kBase);
  master.radio_mode2(0, 3, 100, 100);
  follower.start_tick(40).radio_mode2(1, 3, 100, 164);
  fill(master);
  fill(follower);
  master.device(1234, 4, 2).firmware(2, 1, 7);
  write_seed(folder, "mode2-pair", footfall::fuzz::join_input({0b0001}, {master.bytes(), follower.bytes()}));
}

// --- the real recordings ---------------------------------------------------------------------

std::optional<Bytes> real_recording(const fs::path& folder, const char* name) {
  // A missing file is reported but is no error: the caller gets no value, skips the seeds made
  // from it and carries on with the others.
  const fs::path path = folder / name;
  if (!fs::is_regular_file(path)) {
    std::fprintf(stderr, "footfall_fuzz_seeds: %s is missing; no seed from it\n", path.c_str());
    return std::nullopt;
  }
  return read_file(path);
}

// The real recordings seed each target of their road: one foot as it stands and with pages moved,
// and the lab walk's two feet synchronised.
void write_real_seeds(const fs::path& root, const fs::path& recordings) {
  using footfall::fuzz::join_input;
  WalkSeed one_walking_foot;
  one_walking_foot.flags = 0;  // one recording, "v2+"
  RunSeed one_running_foot;
  one_running_foot.flags = 0b0000'1000;  // one recording, relaxed still detection
  one_running_foot.left = -1;
  one_running_foot.right = 0;

  // Writes one recording to both the reader corpus and the corpus of its road. "circle-walk.bin"
  // gives the seed circle-walk and, if it is long enough for moved_page_copies,
  // circle-walk-page-moved-0 to -2.
  const auto one_foot = [&](const char* name, const fs::path& folder, const Bytes& settings) {
    const std::optional<Bytes> file = real_recording(recordings, name);
    if (!file) return;
    const std::string stem = fs::path(name).stem().string();
    write_seed(root / "read_sync", stem, join_input({0b0000}, {*file}));
    write_seed(folder, stem, join_input(settings, {*file}));
    const std::vector<Bytes> moved = moved_page_copies(*file);
    for (std::size_t i = 0; i < moved.size(); ++i) {
      const std::string moved_name = stem + "-page-moved-" + std::to_string(i);
      // Both roads to the reader: qx_read, and qx_read_ex with the full table.
      const std::uint8_t reader = i % 2 == 0 ? 0b0000 : 0b0100;
      write_seed(root / "read_sync", moved_name, join_input({reader}, {moved[i]}));
      write_seed(folder, moved_name, join_input(settings, {moved[i]}));
    }
  };
  for (const char* name : {"circle-walk.bin", "slow-walk.bin"})
    one_foot(name, root / "walk_road", walk_settings(one_walking_foot));
  for (const char* name : {"circle-jog.bin", "long-jog.bin"})
    one_foot(name, root / "run_road", run_settings(one_running_foot));

  // Both files are looked up before the test, so each missing one is reported, and the pair is
  // used only when complete. The left foot comes first here, unlike in feet_files; the default
  // WalkSeed fits because its foot indices are both -1 and assign no recording to a side.
  const std::optional<Bytes> left = real_recording(recordings, "lab-walk-left.bin");
  const std::optional<Bytes> right = real_recording(recordings, "lab-walk-right.bin");
  if (left && right) {
    write_seed(root / "read_sync", "lab-walk", join_input({0b0001}, {*left, *right}));
    write_seed(root / "walk_road", "lab-walk", join_input(walk_settings({}), {*left, *right}));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path root(argv[1]);
  // Needed only where the simulator writes recordings to disk. The reader seeds take their bytes
  // straight from the builders and do without it.
  const fs::path scratch = root / "scratch";
  fs::create_directories(scratch);
  write_read_seeds(root / "read_sync");
  write_walk_seeds(root / "walk_road", scratch);
  write_run_seeds(root / "run_road", scratch);
  if (const char* recordings = std::getenv("FOOTFALL_RECORDINGS")) {
    write_real_seeds(root, recordings);
  } else {
    std::fprintf(stderr, "footfall_fuzz_seeds: FOOTFALL_RECORDINGS is not set; simulated seeds only\n");
  }
  // By now every seed holds its own copy of the bytes, so the intermediate recordings can go and
  // do not stay beside the corpora.
  fs::remove_all(scratch);
  return 0;
}

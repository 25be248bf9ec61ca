// The configuration-block tables, the further components, and the reader entry points.
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include <footfall/input/components.h>
#include <footfall/input/reader.h>
#include <footfall/input/recording.h>

#include "input/bytes.h"

namespace {

using namespace footfall::bytes;

// Offsets and scales of the current inertial blocks are stored in units of 1/10000.
constexpr double kInertialCalibrationUnit = 10000.0;
// The satellite block's period is in ms.
constexpr double kSecondsPerMillisecond = 0.001;

// The codes do not follow the order of the ranges: code 1 means 16 and code 2 means 4. A code
// outside 0 to 3, negative ones included, falls back to 4.
int accel_range_g(int code) {
  constexpr std::array<int, 4> kRangeG = {2, 16, 4, 8};
  return code >= 0 && code < 4 ? kRangeG[static_cast<std::size_t>(code)] : 4;
}

// Code 0 depends on the device type, so the device block (group 1, kind 1) has to be decoded
// before the gyro block for 250 to be chosen over 245. Codes outside 0 to 4 fall back to 1000.
int gyro_range_dps(int code, const qx_Config& config) {
  constexpr std::array<int, 5> kRangeDps = {245, 500, 1000, 2000, 125};
  if (code == 0 && config.device_type == 4) return 250;
  return code >= 0 && code < 5 ? kRangeDps[static_cast<std::size_t>(code)] : 1000;
}

// Reads bytes 0 to 29, which is why its rows ask for 30. Byte 3, the range code, is skipped here:
// the accelerometer and gyro map it through different tables, so the caller passes the finished
// range.
void read_inertial(qx_Inertial& inertial, const std::uint8_t* p, int range) {
  inertial.record_id = u8(p, 0);
  inertial.enabled = true;
  inertial.frequency = u16(p, 1);
  inertial.range = range;
  for (int axis = 0; axis < 3; ++axis) {
    // The divisor is a double, so fractions survive: a stored 12500 becomes 1.25. read_sample
    // later subtracts the offset from the ranged value and divides by the scale.
    inertial.offset[axis] = s32(p, 4 + 4 * axis) / kInertialCalibrationUnit;
    inertial.scale[axis] = s32(p, 16 + 4 * axis) / kInertialCalibrationUnit;
  }
  inertial.sample_size = u16(p, 28);
}

// The older layout is 27 bytes long. Rate and range are single bytes, the range is the value
// itself and not a code, and there is no sample size, so sample_size keeps what it held.
void read_inertial_legacy(qx_Inertial& inertial, const std::uint8_t* p) {
  inertial.record_id = u8(p, 0);
  inertial.enabled = true;
  inertial.frequency = u8(p, 1);
  inertial.range = u8(p, 2);
  for (int axis = 0; axis < 3; ++axis) {
    // Taken as whole numbers, without the 1/10000 unit of the current blocks. Offsets start at
    // bytes 3, 7 and 11, scales at 15, 19 and 23, so the last byte read is 26.
    inertial.offset[axis] = s32(p, 3 + 4 * axis);
    inertial.scale[axis] = s32(p, 15 + 4 * axis);
  }
}

// Takes seven bytes: five single-byte fields, then a sixth of two bytes, so 01 02 at the end gives
// 258.
void read_date(std::array<std::int32_t, 6>& date, const std::uint8_t* p) {
  for (int i = 0; i < 5; ++i) date[i] = u8(p, i);
  date[5] = u16(p, 5);
}

// Record id, enable, then a 16-bit rate and a 16-bit sample size: the barometer, BLE2 and interval
// blocks share this layout.
template <class T>
void read_rate_block(T& component, const std::uint8_t* p) {
  component.record_id = u8(p, 0);
  component.enabled = true;
  component.frequency = u16(p, 1);
  // For BLE2 this value also sets how packets are cut from the record stream: the distance between
  // packet starts is sample_size + 1 bytes.
  component.sample_size = u16(p, 3);
}

// Record id, enable, 16-bit sample size: the event blocks.
void read_event_block(qx_Component& component, const std::uint8_t* p) {
  // These blocks carry no rate, so frequency is left as it was.
  component.record_id = u8(p, 0);
  component.enabled = true;
  component.sample_size = u16(p, 1);
}

void read_mag(qx_Mag& mag, const std::uint8_t* p) {
  mag.record_id = u8(p, 0);
  mag.enabled = true;
  mag.frequency = u16(p, 1);
  // The settings are kept raw and unchecked. Entries 2 and 3 (bytes 5 and 6) later select the
  // format and the gain, and transfert_measure checks their range before using them as indexes.
  for (int i = 0; i < 4; ++i) mag.settings[i] = p[3 + i];
  mag.sample_size = u16(p, 7);
}

void read_gnss(qx_Config& config, const std::uint8_t* p, int length) {
  // Created before the length is judged, so a block of a wrong length still leaves a component
  // under key 6, with its settings untouched and parse_error set.
  auto& gnss = *qx_create_component<qx_GNSS>(6, &config);
  if (length == 8) {
    gnss.record_id = u8(p, 0);
    gnss.enabled = true;
    const double period_ms = static_cast<float>(u32(p, 1));
    // Turns the period into a whole rate, cutting off the fraction: 300 ms gives 3, and 2000 ms
    // gives 0. A period of zero gives 0 instead of a division by zero.
    gnss.frequency =
        period_ms > 0.0 ? static_cast<std::int32_t>(1.0 / (period_ms * kSecondsPerMillisecond)) : 0;
    gnss.setting_byte = u8(p, 5);
    gnss.sample_size = u16(p, 6);
  } else if (length == 5) {
    gnss.record_id = u8(p, 0);
    gnss.enabled = true;
    // The five-byte form holds the rate itself, not a period, and has no setting byte, so
    // setting_byte keeps its value.
    gnss.frequency = u16(p, 1);
    gnss.sample_size = u16(p, 3);
  } else {
    config.parse_error = true;
  }
}

// Needs 21 bytes: the three of an event block, then two groups of nine with the same layout, at
// bytes 3 to 11 and 12 to 20.
void read_ble(qx_BLE& ble, const std::uint8_t* p) {
  read_event_block(ble, p);
  ble.sync1_info_a = u8(p, 3);
  ble.sync1_info_b = u8(p, 4);
  ble.sync1_seconds = u8(p, 5);
  ble.sync1_millis = u16(p, 6);
  ble.sync1_ticks = s32(p, 8);
  ble.sync2_info_a = u8(p, 12);
  ble.sync2_info_b = u8(p, 13);
  ble.sync2_seconds = u8(p, 14);
  ble.sync2_millis = u16(p, 15);
  ble.sync2_ticks = s32(p, 17);
}

// Passed as a callback to qx_read_number_of_samples. It looks the component up and never creates
// it, so a count that arrives before the block that creates the component is dropped without
// setting parse_error.
void store_gnss_samples(qx_Config* config, int n) {
  const auto found = config->components.find(6);
  if (found == config->components.end()) return;
  if (auto* gnss = dynamic_cast<qx_GNSS*>(found->second.get())) gnss->number_of_samples = n;
}

void store_mag_samples(qx_Config* config, int n) {
  const auto found = config->components.find(7);
  if (found == config->components.end()) return;
  // The cast guards against a component of another type stored under this key; the count is then
  // ignored.
  if (auto* mag = dynamic_cast<qx_Mag*>(found->second.get())) mag->number_of_samples = n;
}

using Decoder = void (*)(qx_Config& config, const std::uint8_t* payload, int length);

// One row of a block table. A payload is accepted when its length is at least min_length, or, for a
// row with exact lengths, when it is one of the two.
struct BlockRow {
  // Group and kind together are the search key. find_row returns the first match, so a second row
  // with the same pair in one table would never be reached.
  int group = 0;
  int kind = 0;
  int min_length = 0;
  int other_length = -1;  // >= 0: the only lengths accepted are min_length and other_length
  Decoder decode = nullptr;

  // With min_length 6 and other_length 4, lengths 4 and 6 pass but 5 and 7 do not. With 30 and -1,
  // 30 and anything longer passes, and the decoder ignores the extra bytes.
  [[nodiscard]] bool accepts(int length) const {
    return other_length < 0 ? length >= min_length : length == min_length || length == other_length;
  }
};

// The blocks that both dispatchers understand. Decoders get a bare pointer, so a row's min_length
// must cover the last byte its decoder reads. They also use accel, gyro, baro, radio and ble2
// without a null check, relying on apply to have set them.
const std::array kBaseTable = {
    BlockRow{1, 1, 6, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               c.info_valid = true;
               c.device_id = s32(p, 0);
               c.device_type = u8(p, 4);
               c.device_revision = u8(p, 5);
             }},
    BlockRow{1, 2, 6, 4,
             [](qx_Config& c, const std::uint8_t* p, int length) {
               c.info_valid = true;
               if (length == 6) {
                 c.firmware_major = u16(p, 0);
                 c.firmware_minor = u16(p, 2);
                 c.firmware_patch = u16(p, 4);
                 return;
               }
               // The four-byte form packs the version as decimal digits: 123 becomes 1, 2, 3. A
               // value of 1000 or more does not fit that scheme and gives 0, 0, 0.
               const std::int32_t version = s32(p, 0);
               const bool three_digits = version < 1000;
               c.firmware_major = three_digits ? version / 100 : 0;
               c.firmware_minor = three_digits ? (version % 100) / 10 : 0;
               c.firmware_patch = three_digits ? (version % 100) % 10 : 0;
             }},
    BlockRow{3, 0, 7, -1, [](qx_Config& c, const std::uint8_t* p, int) { read_date(c.start_date, p); }},
    BlockRow{3, 2, 30, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               // The code is read as signed, so 0xFF arrives as -1 and takes the fallback range of
               // 4.
               read_inertial(*c.accel, p, accel_range_g(s8(p, 3)));
             }},
    BlockRow{3, 3, 30, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               read_inertial(*c.gyro, p, gyro_range_dps(u8(p, 3), c));
             }},
    BlockRow{3, 4, 5, -1, [](qx_Config& c, const std::uint8_t* p, int) { read_rate_block(*c.baro, p); }},
    BlockRow{3, 6, 7, -1, [](qx_Config& c, const std::uint8_t* p, int) { read_date(c.stop_date, p); }},
    BlockRow{3, 8, 2, -1, [](qx_Config& c, const std::uint8_t* p, int) { c.base_frequency = u16(p, 0); }},
    BlockRow{3, 11, 4, -1,
             [](qx_Config& c, const std::uint8_t* p, int) { c.accel->number_of_samples = s32(p, 0); }},
    BlockRow{3, 12, 4, -1,
             [](qx_Config& c, const std::uint8_t* p, int) { c.gyro->number_of_samples = s32(p, 0); }},
    BlockRow{3, 13, 4, -1,
             [](qx_Config& c, const std::uint8_t* p, int) { c.baro->number_of_samples = s32(p, 0); }},
    BlockRow{3, 17, 5, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               c.radio->record_id = u8(p, 0);
               c.radio->enabled = true;
               c.radio->sample_size = u16(p, 1);
               c.radio->mode = u8(p, 3);
               c.radio->group = u8(p, 4);
             }},
    BlockRow{3, 24, 5, -1, [](qx_Config& c, const std::uint8_t* p, int) { read_rate_block(*c.ble2, p); }},
};

// Searched only by qx_dispatch_config, and only after kBaseTable has no match, so a pair present
// in both tables would be decoded by the base row. Components outside the standard five are
// created by their own rows when the block appears.
const std::array kFurtherTable = {
    BlockRow{1, 5, 2, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               c.sync_role = u8(p, 0);
               c.sync_group = u8(p, 1);
             }},
    BlockRow{2, 0, 27, -1,
             [](qx_Config& c, const std::uint8_t* p, int) { read_inertial_legacy(*c.accel, p); }},
    BlockRow{2, 1, 27, -1,
             [](qx_Config& c, const std::uint8_t* p, int) { read_inertial_legacy(*c.gyro, p); }},
    BlockRow{2, 2, 2, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               // The older barometer block has a one-byte rate and no sample size, so
               // read_rate_block does not fit it.
               c.baro->record_id = u8(p, 0);
               c.baro->enabled = true;
               c.baro->frequency = u8(p, 1);
             }},
    BlockRow{2, 4, 4, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               auto& mag = *qx_create_component<qx_Mag>(7, &c);
               mag.record_id = u8(p, 0);
               mag.enabled = true;
               mag.frequency = u8(p, 1);
               // Only the format and range entries, which transfert_measure uses, are present in
               // this block; entries 0 and 1 keep their values.
               mag.settings[2] = p[2];
               mag.settings[3] = p[3];
             }},
    BlockRow{3, 1, 4, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               auto& validity = *qx_create_component<qx_MeasureValidity>(14, &c);
               // The id is 16 bits wide here, while records are routed by a single id byte, so an
               // id above 255 matches no record. This block does not touch enabled.
               validity.record_id = u16(p, 0);
               validity.param_a = u8(p, 2);
               validity.param_b = u8(p, 3);
             }},
    // Creates the component whatever the length, so its own decoder judges the length.
    BlockRow{3, 7, 0, -1, read_gnss},
    BlockRow{3, 9, 9, -1,
             [](qx_Config& c, const std::uint8_t* p, int length) {
               c.sync_role = u8(p, 0);
               c.sync_ticks_a = s32(p, 1);
               c.sync_ticks_b = s32(p, 5);
               // The tenth byte is optional. With nine bytes, sync_group keeps its value, for
               // example the one set by the group 1, kind 5 block.
               if (length >= 10) c.sync_group = u8(p, 9);
             }},
    BlockRow{
        3, 10, 9, -1,
        [](qx_Config& c, const std::uint8_t* p, int) { read_mag(*qx_create_component<qx_Mag>(7, &c), p); }},
    BlockRow{3, 14, 0, -1,
             [](qx_Config& c, const std::uint8_t* p, int length) {
               // The row accepts every length because qx_read_number_of_samples does the check
               // itself, setting parse_error for fewer than four bytes.
               qx_read_number_of_samples(&c, p, length, store_gnss_samples);
             }},
    BlockRow{3, 15, 0, -1,
             [](qx_Config& c, const std::uint8_t* p, int length) {
               qx_read_number_of_samples(&c, p, length, store_mag_samples);
             }},
    BlockRow{3, 16, 3, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               // qx_create_component returns an existing component of this type, so a repeated
               // block updates the settings in place and does not replace the object.
               read_event_block(*qx_create_component<qx_Event>(8, &c), p);
             }},
    BlockRow{
        3, 18, 21, -1,
        [](qx_Config& c, const std::uint8_t* p, int) { read_ble(*qx_create_component<qx_BLE>(12, &c), p); }},
    BlockRow{3, 19, 5, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               // This row and the next use one type under two keys, 9 and 10, so the two
               // components keep separate settings.
               read_rate_block(*qx_create_component<qx_IntP>(9, &c), p);
             }},
    BlockRow{3, 20, 5, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               read_rate_block(*qx_create_component<qx_IntP>(10, &c), p);
             }},
    BlockRow{3, 21, 2, -1,
             [](qx_Config& c, const std::uint8_t* p, int) {
               // Key 4 is the standard radio, which apply has already ensured, so this adds the
               // word to the same object that the group 3, kind 17 block fills.
               qx_create_component<qx_Radio>(4, &c)->config_word = u16(p, 0);
             }},
    BlockRow{3, 22, 3, -1,
             [](qx_Config& c, const std::uint8_t* p,
                int) { read_event_block(*qx_create_component<qx_BLEEvent>(13, &c), p); }},
};

// The result points into the table passed in and is null when no row matches. Both tables are
// constants that last for the whole program, so the pointer does not go stale.
const BlockRow* find_row(std::span<const BlockRow> table, int group, int kind) {
  for (const BlockRow& row : table) {
    if (row.group == group && row.kind == kind) return &row;
  }
  return nullptr;
}

void apply(const BlockRow& row, qx_Config* config, const std::uint8_t* payload, int length) {
  // Must come before decoding: a cleared or moved-from configuration has null component pointers,
  // which the decoders would dereference.
  config->ensure_standard_components();
  if (row.accepts(length)) {
    row.decode(*config, payload, length);
  } else {
    // A block of a wrong length still counts as handled: the flag is raised, no field is decoded,
    // and read_config_blocks does not copy its bytes to raw_blocks.
    config->parse_error = true;
  }
}

// Dereferences the row without a null check, so it may be called only with a group and kind that
// are in kBaseTable.
void apply_base(int group, int kind, qx_Config* config, const std::uint8_t* payload, int length) {
  apply(*find_row(kBaseTable, group, kind), config, payload, length);
}

// The pair must be in kFurtherTable; one from the base table is not found here.
void apply_further(int group, int kind, qx_Config* config, const std::uint8_t* payload, int length) {
  apply(*find_row(kFurtherTable, group, kind), config, payload, length);
}

}  // namespace

// Only ever writes false to *handled, so the caller has to set it to true first, as
// read_config_blocks does for each block.
void qxl_dispatch_config(qx_Config* config, bool* handled, int group, const std::uint8_t* payload, int kind,
                         int length) {
  const BlockRow* row = find_row(kBaseTable, group, kind);
  if (row == nullptr) {
    *handled = false;
    // Nothing in the configuration has changed at this point; read_config_blocks sees the false
    // flag and keeps the whole block, head and tail included, in raw_blocks.
    return;
  }
  apply(*row, config, payload, length);
}

// Tries the base table, then the further one. *handled must be true on entry, because the first
// step leaves it alone when it succeeds and the early return depends on it.
void qx_dispatch_config(qx_Config* config, bool* handled, int group, const std::uint8_t* payload, int kind,
                        int length) {
  qxl_dispatch_config(config, handled, group, payload, kind, length);
  if (*handled) return;
  *handled = true;
  // *handled was set back to true just above, so a match here needs no further write and only a
  // second miss reports false.
  const BlockRow* row = find_row(kFurtherTable, group, kind);
  if (row == nullptr) {
    *handled = false;
    return;
  }
  apply(*row, config, payload, length);
}

// This and the readers below decode one payload directly, without the marker, head or tail around
// it. They go through the same rows as a file read, so the length checks, parse_error and the
// creation of standard components are the same.
void qx_read_device_info(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(1, 1, config, payload, length);
}
void qx_read_firmware_info(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(1, 2, config, payload, length);
}
void qx_read_start_date_info(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(3, 0, config, payload, length);
}
void qx_read_stop_date_info(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(3, 6, config, payload, length);
}
void qx_read_accel_config(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(3, 2, config, payload, length);
}
// Range code 0 is resolved with the device type held in config, so call qx_read_device_info first
// where that matters.
void qx_read_gyro_config(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(3, 3, config, payload, length);
}
void qx_read_baro_config(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(3, 4, config, payload, length);
}
void qx_read_base_frequency(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(3, 8, config, payload, length);
}
void qx_read_radio_sync_info(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(3, 17, config, payload, length);
}
void qx_read_ble2_sync_info(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_base(3, 24, config, payload, length);
}
// The older inertial layouts are in the further table, hence apply_further here and in the gyro
// counterpart.
void qx_read_accel_config_legacy(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_further(2, 0, config, payload, length);
}
void qx_read_gyro_config_legacy(qx_Config* config, const std::uint8_t* payload, int length) {
  apply_further(2, 1, config, payload, length);
}

// out is resized to one entry per file, in the same order. Reading stops at the first file that
// fails, so later entries are not filled by this call.
bool qx_read(std::vector<qx_IMU>& out, const std::vector<std::string>& files) {
  return qx_read_ex(out, files, qx_dispatch_config);
}

// Decodes base-table blocks only. Others, such as the magnetometer's, go to raw_blocks and create
// no component, so their records have no claimant and are skipped.
bool qxl_read(std::vector<qx_IMU>& out, const std::vector<std::string>& files) {
  return qx_read_ex(out, files, qxl_dispatch_config);
}

// ---------------------------------------------------------------------------------------------
// Further components

namespace {

// Raw magnetometer value (unsigned 16-bit) to a signed count, by format code.
double mag_signed_count(double raw, int format) {
  constexpr double kHalf = 32768.0;
  constexpr double kFull = 65536.0;
  switch (format) {
    case 2:
      return raw - kHalf;
    case 3:
      return raw - kFull;
    default:
      // Two's complement by hand: 65535 becomes -1 and 32767 stays as it is.
      return raw >= kHalf ? raw - kFull : raw;
  }
}

}  // namespace

// Rows are chosen by settings[3] and columns by settings[2]. The 8 by 4 shape is what the limits 7
// and 3 in transfert_measure protect, so change them together.
const std::array<std::array<double, 4>, 8> qx_Mag::lookup_table_xy = {{
    {0.751, 1.502, 3.004, 6.009},
    {0.601, 1.202, 2.403, 4.84},
    {0.451, 0.901, 1.803, 3.605},
    {0.376, 0.751, 1.502, 3.004},
    {0.3, 0.601, 1.202, 2.403},
    {0.25, 0.501, 1.001, 2.003},
    {0.2, 0.401, 0.801, 1.602},
    {0.15, 0.3, 0.601, 1.202},
}};

// Indexed like the table above, but the z axis has its own gains: row 4, column 0 is 0.484 here
// and 0.3 for x and y.
const std::array<std::array<double, 4>, 8> qx_Mag::lookup_table_z = {{
    {1.21, 2.42, 4.84, 9.68},
    {0.968, 1.936, 3.872, 7.744},
    {0.726, 1.452, 2.904, 5.808},
    {0.605, 1.21, 2.42, 4.84},
    {0.484, 0.968, 1.936, 3.872},
    {0.403, 0.807, 1.613, 3.227},
    {0.323, 0.645, 1.291, 2.581},
    {0.242, 0.484, 0.968, 1.936},
}};

// Copying a qx_Config calls clone through the base class, so each component must create its own
// type here or the copy would lose its derived part.
std::unique_ptr<qx_Component> qx_Mag::clone() const {
  return std::make_unique<qx_Mag>(*this);
}

void qx_Mag::read_sample(std::int64_t /*page_time*/, std::int64_t sample_time, const std::uint8_t* record,
                         const qx_Config* /*config*/) {
  // Stored as raw unsigned counts; sign and gain are applied to all samples together in
  // transfert_measure. Byte 0 of the record is the id and byte 1 the tick offset already included
  // in sample_time, so the axes start at byte 2.
  samples.insert(sample_time, {static_cast<double>(u16(record, 2)), static_cast<double>(u16(record, 4)),
                               static_cast<double>(u16(record, 6))});
}

void qx_Mag::transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) {
  constexpr std::uint8_t kFallbackFormat = 0;
  constexpr std::uint8_t kFallbackRange = 4;
  // If either setting is out of range, both are replaced, since the two are used together as table
  // indexes. The replacement is written to the component and stays after the transfer.
  if (settings[2] > 3 || settings[3] > 7) {
    settings[2] = kFallbackFormat;
    settings[3] = kFallbackRange;
  }
  const int format = settings[2];
  const double gain_xy = lookup_table_xy[settings[3]][settings[2]];
  const double gain_z = lookup_table_z[settings[3]][settings[2]];
  // Converts in place, before qx_transfert_measure takes the samples. With format 0 and range 4, a
  // raw x of 65535 becomes -1 and then -0.3.
  samples.transform([&](footfall::TickSamples<3>::Values& v) {
    v = {mag_signed_count(v[0], format) * gain_xy, mag_signed_count(v[1], format) * gain_xy,
         mag_signed_count(v[2], format) * gain_z};
  });
  qx_transfert_measure(datasets, base_frequency, key, samples);
}

std::unique_ptr<qx_Component> qx_Event::clone() const {
  return std::make_unique<qx_Event>(*this);
}
void qx_Event::read_sample(std::int64_t /*page_time*/, std::int64_t sample_time, const std::uint8_t* record,
                           const qx_Config* /*config*/) {
  // An event is a single channel holding the unsigned byte 2 of its record, 0 to 255.
  samples.insert(sample_time, {static_cast<double>(record[2])});
}
void qx_Event::transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) {
  qx_transfert_measure(datasets, base_frequency, key, samples);
}

std::unique_ptr<qx_Component> qx_BLEEvent::clone() const {
  return std::make_unique<qx_BLEEvent>(*this);
}
void qx_BLEEvent::read_sample(std::int64_t /*page_time*/, std::int64_t sample_time,
                              const std::uint8_t* record, const qx_Config* /*config*/) {
  // Only byte 7 of the record is kept as the value; bytes 2 to 6 are not used.
  samples.insert(sample_time, {static_cast<double>(record[7])});
}
void qx_BLEEvent::transfert_measure(footfall::DatasetMap* datasets, int base_frequency, int key) {
  qx_transfert_measure(datasets, base_frequency, key, samples);
}

// Components whose settings are kept but whose records are not decoded: they drop their records
// and store no dataset.
std::unique_ptr<qx_Component> qx_GNSS::clone() const {
  return std::make_unique<qx_GNSS>(*this);
}
void qx_GNSS::read_sample(std::int64_t, std::int64_t, const std::uint8_t*, const qx_Config*) {}
// A dataset slot is created inside qx_transfert_measure, so not calling it leaves the map without
// an entry for this key, even when the component is enabled.
void qx_GNSS::transfert_measure(footfall::DatasetMap*, int, int) {}

std::unique_ptr<qx_Component> qx_IntP::clone() const {
  return std::make_unique<qx_IntP>(*this);
}
void qx_IntP::read_sample(std::int64_t, std::int64_t, const std::uint8_t*, const qx_Config*) {}
void qx_IntP::transfert_measure(footfall::DatasetMap*, int, int) {}

std::unique_ptr<qx_Component> qx_BLE::clone() const {
  return std::make_unique<qx_BLE>(*this);
}
void qx_BLE::read_sample(std::int64_t, std::int64_t, const std::uint8_t*, const qx_Config*) {}
void qx_BLE::transfert_measure(footfall::DatasetMap*, int, int) {}

std::unique_ptr<qx_Component> qx_MeasureValidity::clone() const {
  return std::make_unique<qx_MeasureValidity>(*this);
}
void qx_MeasureValidity::read_sample(std::int64_t, std::int64_t, const std::uint8_t*, const qx_Config*) {}
void qx_MeasureValidity::transfert_measure(footfall::DatasetMap*, int, int) {}

// Neither block table has a row that creates this type, so decoding a configuration through them
// does not add one.
std::unique_ptr<qx_Component> qx_FSR::clone() const {
  return std::make_unique<qx_FSR>(*this);
}
void qx_FSR::read_sample(std::int64_t, std::int64_t, const std::uint8_t*, const qx_Config*) {}
void qx_FSR::transfert_measure(footfall::DatasetMap*, int, int) {}

// Reading recording files into qx_IMU records.
//
// A recording file is a sequence of 512-byte pages. The header page holds configuration blocks: the
// first starts at the first "QX" (0x51 0x58) among bytes 0 ... 508, and each is "QX", group, kind,
// payload length L, L payload bytes and two trailing bytes, the next following without a gap. Data
// pages hold 8-byte records: record 0 carries the page time (unsigned 32-bit big-endian ticks in bytes
// 4 ... 7), records 1, 2, ... an id byte, a time delta in ticks and six payload bytes. Multi-byte values
// are big-endian except the barometer's.
//
// Call qx_read first on both the walking and the running road, then qx_sync for sensors recorded
// together.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <footfall/input/components.h>
#include <footfall/input/recording.h>

namespace footfall {

// Decodes one configuration block into `config`. The reader sets *handled to true before the call;
// the function sets it to false when its table has no entry for the block's group and kind, and the
// reader then appends the whole block to raw_blocks. `payload` points at the block's L = `length`
// payload bytes.
using ConfigDispatch = void (*)(qx_Config* config, bool* handled, int group, const std::uint8_t* payload,
                                int kind, int length);

}  // namespace footfall

// Reads file i into element i of `out` with the full block table. `out` is resized to the number of
// paths: existing elements are kept and read into (nothing is cleared: block values overwrite earlier
// ones and each dataset replaces the one under its key), new ones are default, surplus ones dropped.
// Every enabled sampling component stores a dataset, with count 0 when no record reached it.
// Returns false at the first file whose header page has no block marker (later files are not read).
// Throws std::ios_base::failure when a path cannot be opened, a file is shorter than its 512-byte
// header page or a page cannot be read; the files before it keep what was read. A path that names a
// pipe is read to its end like a file. Throws std::bad_alloc when memory runs out; what a file's
// records wait in while it is read stays within about twice the datasets they become, however many
// records repeat a time stamp.
bool qx_read(std::vector<qx_IMU>& out, const std::vector<std::string>& files);

// As qx_read with the base block table only: blocks of the further table go to raw_blocks.
bool qxl_read(std::vector<qx_IMU>& out, const std::vector<std::string>& files);

// As qx_read with a dispatch function of the caller's choice.
bool qx_read_ex(std::vector<qx_IMU>& out, const std::vector<std::string>& files,
                footfall::ConfigDispatch dispatch);

// Reads one open recording into one configuration and one dataset map. A configuration that lacks
// one of the five standard components gets a default one first. Returns false, with `config` and
// `datasets` untouched, when the header page cannot be read (if the stream raises nothing) or holds
// no block marker; returns false after transferring the pages read so far when a data page cannot be
// read. A block that would run past the header page is dropped, ends the block walk and sets
// parse_error. A stream that cannot seek (a pipe) is read page after page to its end, its exception
// mask lifted for the end itself; a failure of the stream (bad state) then raises where the mask asks
// for it, and otherwise gives false after the transfer. Closes the stream except when the header read
// fails. Throws std::bad_alloc when memory runs out.
bool _qx_read_ex(qx_Config* config, footfall::DatasetMap* datasets, std::ifstream& stream,
                 footfall::ConfigDispatch dispatch);

// Decodes the configuration blocks of a header page already read; `buffer` holds its 512 bytes.
// Returns false when no block marker is found, true otherwise (also when blocks set parse_error).
bool qx_read_config_buf(qx_Config* config, const std::uint8_t* buffer, footfall::ConfigDispatch dispatch);

// The base block table: device info, firmware, dates, accelerometer, gyroscope, barometer, base
// frequency, number of samples, radio and BLE2 blocks. A payload too short for its block sets
// parse_error and changes nothing else.
void qxl_dispatch_config(qx_Config* config, bool* handled, int group, const std::uint8_t* payload, int kind,
                         int length);

// The base table first, then the further table (synchronisation, legacy inertial and barometer
// blocks, magnetometer, satellite, events, Bluetooth, interval and measure-validity components).
void qx_dispatch_config(qx_Config* config, bool* handled, int group, const std::uint8_t* payload, int kind,
                        int length);

// Block readers of the two tables, each on one block's payload. Too short a payload sets parse_error.
void qx_read_device_info(qx_Config* config, const std::uint8_t* payload, int length);
// Length 6: three 16-bit parts. Length 4: one number n < 1000 read as major n / 100, minor
// (n % 100) / 10, patch n % 10; n >= 1000 gives 0.0.0.
void qx_read_firmware_info(qx_Config* config, const std::uint8_t* payload, int length);
void qx_read_start_date_info(qx_Config* config, const std::uint8_t* payload, int length);
void qx_read_stop_date_info(qx_Config* config, const std::uint8_t* payload, int length);
// Range codes 0 to 3 give 2, 16, 4, 8 g, any other 4 g; offsets and scales are stored / 10000.
void qx_read_accel_config(qx_Config* config, const std::uint8_t* payload, int length);
// Range codes 0 to 4 give 245 (250 when device_type is already 4), 500, 1000, 2000, 125 deg/s, any
// other 1000 deg/s.
void qx_read_gyro_config(qx_Config* config, const std::uint8_t* payload, int length);
void qx_read_baro_config(qx_Config* config, const std::uint8_t* payload, int length);
void qx_read_base_frequency(qx_Config* config, const std::uint8_t* payload, int length);
void qx_read_radio_sync_info(qx_Config* config, const std::uint8_t* payload, int length);
void qx_read_ble2_sync_info(qx_Config* config, const std::uint8_t* payload, int length);
// Legacy layouts: the range byte is the range itself, offsets and scales are stored unscaled.
void qx_read_accel_config_legacy(qx_Config* config, const std::uint8_t* payload, int length);
void qx_read_gyro_config_legacy(qx_Config* config, const std::uint8_t* payload, int length);

// Calls store(config, n) with n the payload's first big-endian 32-bit value when length > 3.
void qx_read_number_of_samples(qx_Config* config, const std::uint8_t* payload, int length,
                               void (*store)(qx_Config*, int));

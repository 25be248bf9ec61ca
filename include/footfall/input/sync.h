// Synchronisation of recordings made together.
//
// Call qx_sync after qx_read and before any analysis stage. It puts the recordings on one time base
// and cuts every signal to one common window: each signal starts at the same moment in every
// recording, and all last the same time.
//
// Synchronised signals are keys 1, 2, 3, 7 and 11 that every recording holds with at least one
// sample; a key absent or empty in any recording is dropped for all. Rates (Hz) are the frequency of
// accel, gyro, baro, of the component under key 7 (gyro's when there is none) and gyro's for key 11.
// The time base comes from recording 0's configuration alone:
//   - its ble2 component is enabled: the clock time in each recording's first BLE2 packet;
//   - else an enabled qx_BLE under key 12: the mean of its two synchronisation points;
//   - else the radio settings. With radio mode 2 the master (sync_role 0) is the reference and the
//     others move by (sync_ticks_b - sync_ticks_a) / base_frequency seconds; with another mode, by
//     the first radio value minus its time stamp.
// Each copy is cut to floor(rate * D) samples from the sample nearest the signal's common start,
// D being the shortest time that remains in any copy. Events (key 8) inside the window are carried
// over unshifted, on the recording's own clock. Every other dataset is gone afterwards.
#pragma once

#include <memory>
#include <vector>

#include <footfall/input/recording.h>

// Synchronises the host's recordings in place, replacing each one's datasets by its synchronised ones. Each
// signal is cut and shifted within its own storage, so the call needs no memory beyond a few entries per
// signal, and a kept signal's data and time stamps stay where they were. Returns false, with the recordings
// untouched, when there are fewer than two, when a configuration lacks one of its five standard components,
// when there is no common signal, when the recordings do not overlap in time, when a shift, a first time
// stamp or the duration is not finite, when a dataset it uses (a common signal, the BLE2 packets, the radio
// times) holds other than channels x count values or count time stamps (such an event dataset is left out),
// or when the chosen method's checks fail (BLE: a recording without an enabled key-12 component; radio: a
// group other than recording 0's or -1, not exactly one master, or with a mode other than 2 a non-master
// without radio samples). With the BLE2 method a recording without a key-5 dataset throws std::out_of_range;
// the recordings are then untouched too.
bool qx_sync(std::vector<qx_IMU>& recordings);

// The same on lists: entry i of `configs` and `datasets` describes recording i; neither is written,
// so the new maps are one copy of what the window keeps.
// Once the lists are valid (at least two entries, equal lengths, no null, every configuration with
// its five standard components), `result` holds one new dataset map per recording, whatever the
// outcome. `result` must be passed empty.
bool qx_sync(std::vector<std::unique_ptr<footfall::DatasetMap>>& result,
             const std::vector<const qx_Config*>& configs,
             const std::vector<const footfall::DatasetMap*>& datasets);

// footfall: analysis of recordings from foot-worn inertial sensors.
//
// The one header a host needs. A walking host calls, in this order:
//   qx_read -> qx_sync -> gait_calibrate, gait_prepare_result -> gait_analyze_temporal
//   -> gait_analyze_spatial -> gait_generate_statistics -> gait_report
// and a running host:
//   qx_read -> qx_sync -> run_calibrate -> run_analyze_temporal -> run_analyze_spatial
//   -> run_analyze_speed -> run_generate_statistics -> run_report
// The orientation and position tracker (tracker/tracker.h) is independent of both and is C.
#pragma once

#include <footfall/gait/gait.h>
#include <footfall/gait_report/gait_report.h>
#include <footfall/input/input.h>
#include <footfall/run/run.h>
#include <footfall/run_report/run_report.h>
#include <footfall/toolkit/toolkit.h>
#include <footfall/tracker/tracker.h>

#pragma once
// Walking analysis: records, stages, errors and messages.

#include <footfall/gait/gait_calibration.h>
#include <footfall/gait/gait_messages.h>
#include <footfall/gait/gait_records.h>
#include <footfall/gait/gait_signal.h>
#include <footfall/gait/gait_spatial.h>
#include <footfall/gait/gait_temporal.h>

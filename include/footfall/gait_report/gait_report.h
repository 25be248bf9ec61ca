#pragma once
// Walking statistics and the walking JSON report.

#include <footfall/gait_report/gait_json_report.h>
#include <footfall/gait_report/gait_statistics.h>

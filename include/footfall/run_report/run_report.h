// Running statistics and the running JSON report.
#pragma once

#include <footfall/run_report/run_json_report.h>
#include <footfall/run_report/run_statistics.h>

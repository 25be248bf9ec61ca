#pragma once
// Running analysis: result records, settings, errors, stages and their shared signal routines.

#include <footfall/run/run_result.h>
#include <footfall/run/run_stages.h>

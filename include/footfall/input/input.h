// Recording input: the recording records, the component decoders, the file reader and the
// synchronisation of recordings made together.
#pragma once

#include <footfall/input/components.h>
#include <footfall/input/reader.h>
#include <footfall/input/recording.h>
#include <footfall/input/sync.h>
#include <footfall/input/tick_samples.h>
#include <footfall/input/tri_axial.h>

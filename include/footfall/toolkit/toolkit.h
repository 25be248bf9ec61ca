// The signal-processing toolkit: Butterworth design, direct-form and zero-phase filtering with the
// moving-average smoothing, Nelder-Mead minimisation, linear and shape-preserving cubic
// interpolation, cumulative integration, percentiles and the standard deviation. Every routine is
// inline or a template in namespace Eigen, keeps no state and may run on several threads at once;
// beside them, the large-page advice for long buffers in namespace footfall.
#pragma once

#include <footfall/toolkit/filter_design.h>
#include <footfall/toolkit/filtering.h>
#include <footfall/toolkit/integration.h>
#include <footfall/toolkit/interpolation.h>
#include <footfall/toolkit/large_pages.h>
#include <footfall/toolkit/nelder_mead.h>
#include <footfall/toolkit/percentile.h>
#include <footfall/toolkit/quaternion.h>
#include <footfall/toolkit/units.h>

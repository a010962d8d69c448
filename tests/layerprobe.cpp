// Compiled, not run: a layer that may not use the order sees no order header.
#include "core/order/ordertag.h"

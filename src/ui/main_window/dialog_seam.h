#pragma once
// The dialog seam lives in the core library, so that controllers can use it.
#include "core/dialog_seam/dialog_seam.h"

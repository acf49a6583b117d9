#include "reference_fixture.h"

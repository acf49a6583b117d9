#include "fake_media_player.h"

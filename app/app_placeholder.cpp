// placeholder
#include "app/dialogs.h"

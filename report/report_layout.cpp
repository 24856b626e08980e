#include "report/report_layout.h"

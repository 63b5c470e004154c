#include "database/T_DB.h"

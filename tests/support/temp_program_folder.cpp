#include "temp_program_folder.h"

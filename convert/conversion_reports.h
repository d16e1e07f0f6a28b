// The conversion's reports: the messages of the program and Report, which
// live in one table with the run's own messages.
#pragma once

#include "convert/messages.h"

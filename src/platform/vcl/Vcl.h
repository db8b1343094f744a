// Everything of the form framework a form unit includes.
#pragma once

#include "Controls.h"
#include "Exception.h"
#include "Forms.h"
#include "Registry.h"
#include "SysUtils.h"

#pragma once

// TarnwickKit: the framework of controls and utilities that Penloft ships with.
// Include this one header to reach every public piece of the kit.

#include "TWKSplitView.h"
#include "TWKThinSplitView.h"
#include "TWKWindowClasses.h"

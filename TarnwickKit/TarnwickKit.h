#pragma once

// TarnwickKit: the framework of controls and utilities that Penloft ships with.
// Include this one header to reach every public piece of the kit.

#include "TWKArrayExtensions.h"
#include "TWKAttributedStringAppKitAdditions.h"
#include "TWKBezierAdditions.h"
#include "TWKBitmapImageRepExtensions.h"
#include "TWKCalendarView.h"
#include "TWKColorExtensions.h"
#include "TWKDictionaryExtensions.h"
#include "TWKFileManagerUtils.h"
#include "TWKGeometryStrings.h"
#include "TWKGradient.h"
#include "TWKImageExtensions.h"
#include "TWKMatrixExtensions.h"
#include "TWKMutableArrayExtensions.h"
#include "TWKMutableDictionaryExtensions.h"
#include "TWKSplitView.h"
#include "TWKStringExtensions.h"
#include "TWKThinSplitView.h"
#include "TWKUserReadableDescriptions.h"
#include "TWKValueConversion.h"
#include "TWKViewExtensions.h"
#include "TWKWindowClasses.h"
#include "TWKWorkspaceExtensions.h"

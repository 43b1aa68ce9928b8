#include "PlAwakeFromNib.h"

// Defined here so that the interface's type information lives once, in the platform library,
// for the loader's dynamic_cast across libraries.
PlAwakeFromNib::~PlAwakeFromNib() = default;

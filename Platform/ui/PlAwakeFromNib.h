#pragma once

// A widget built from a window description that finishes its set-up once the whole description
// is built and its owner's outlets are connected. The loader calls awakeFromNib() on every built
// widget that implements this interface, in document order.
class PlAwakeFromNib
{
public:
    virtual ~PlAwakeFromNib();
    virtual void awakeFromNib() = 0;
};

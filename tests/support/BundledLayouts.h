#pragma once

// Every keyboard the source tree ships: the layout files of examples/, the keyboards of its
// sample forms and of the consumer example's Qt Designer form.

#include "KeyModel.h"

#include <QString>

#include <memory>
#include <vector>

struct TBundledLayout
{
    QString Name; // the file, and the component for a form's keyboard
    std::unique_ptr<TKeyCollection> Keys;
};

// Read from OVOLAN_SOURCE_DIR (ctest sets it); raises Exception where a file does not read.
// Empty when the variable is not set.
std::vector<TBundledLayout> BundledLayouts();

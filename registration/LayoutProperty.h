#pragma once

#include "DesignIntf.h"

// The Object Inspector's editor for a TOvolan's "Keys": an ellipsis button that opens the layout
// editor on the component's own collection.
class TLayoutProperty : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;

    void Edit() override;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
};

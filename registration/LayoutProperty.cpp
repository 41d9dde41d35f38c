#include "LayoutProperty.h"

#include "KeyModel.h"
#include "LayoutF.h"
#include "SysUtils.h"

#include <memory>

void TLayoutProperty::Edit()
{
    TPropertyEditor::Edit();
    TKeyCollection *keys = As<TKeyCollection>(reinterpret_cast<QObject *>(GetOrdValue()));
    {
        // The window goes also when showing it raises; the write-back below is then skipped.
        std::unique_ptr<TLayoutForm> form(new TLayoutForm(nullptr, keys));
        if (GetDesigner())
            form->FormFileName = GetDesigner()->GetFormFileName();
        form->ShowModal();
    }
    // Writing the same collection back is how the designer learns that the keys changed.
    SetOrdValue(reinterpret_cast<qintptr>(keys));
}

TPropertyAttributes TLayoutProperty::GetAttributes() const
{
    return {paDialog};
}

QString TLayoutProperty::GetValue() const
{
    return QStringLiteral("TKeyCollection");
}

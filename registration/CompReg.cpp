#include "CompReg.h"

#include "DesignIntf.h"
#include "KeyModel.h"
#include "LayoutProperty.h"

namespace Compreg {

void Register()
{
    RegisterComponents(QStringLiteral("Touch Screen"), {ComponentClass<TOvolan>()});
    RegisterPropertyEditor(QMetaType::fromType<TKeyCollection *>(), &TOvolan::staticMetaObject,
                           QStringLiteral("Keys"),
                           PropertyEditorClass<TLayoutProperty>("TLayoutProperty"));
}

} // namespace Compreg

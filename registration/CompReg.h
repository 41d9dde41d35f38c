#pragma once

// The package's registration: called once by the designer after it loads the package.
namespace Compreg {
void Register();
}

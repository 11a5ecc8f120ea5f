// The MOD MATRIX view's two route filters (view and main source), filled when
// the page is set up: callers choose them before the view is first built.
#pragma once

namespace tembra::ui::pages
{
struct ModulationPage;
}

namespace tembra::ui
{
void fillMatrixViewFilters(pages::ModulationPage& page);
}

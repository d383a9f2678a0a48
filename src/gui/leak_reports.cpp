#include "gui/leak_reports.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string_view>
#endif

namespace ovrane::gui {

void keep_gl_driver_for_leak_reports() {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's drivers are the libraries loaded from a "dri" folder. Opening
    // one again with RTLD_NODELETE leaves it mapped after its last close.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string_view::npos)
                (void)::dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace ovrane::gui

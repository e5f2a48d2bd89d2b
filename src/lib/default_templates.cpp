#include "default_templates.hpp"

#include <cstddef>

namespace mv {

// Defined in the source generated from default_templates.json.
extern const char kDefaultTemplates[];
extern const std::size_t kDefaultTemplatesSize;

std::string_view default_templates() {
    return {kDefaultTemplates, kDefaultTemplatesSize};
}

}  // namespace mv

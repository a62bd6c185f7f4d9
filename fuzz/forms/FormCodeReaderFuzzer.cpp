// Reads designed forms from arbitrary bytes: no input may crash or hang the reader.

#include "forms/model/FormCodeReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    for (const auto& form : tolvarine::FormCodeReader::parseForms(source)) {
        // Every recorded span lies inside the text.
        if (form->sourceSpan && form->sourceSpan->end() > size) __builtin_trap();
        for (const auto& control : form->controls)
            if (control->sourceSpan && control->sourceSpan->end() > size) __builtin_trap();
    }
    return 0;
}

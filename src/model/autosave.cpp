#include "model/autosave.hpp"

#include "model/project_form.hpp"

namespace ovrane::model {

template <> struct Record<AutosaveWriter> {
    static constexpr std::string_view name = "struct AutosaveWriter";
    static constexpr std::array fields = {
        field<&AutosaveWriter::pid>("pid"),
        field<&AutosaveWriter::started>("started", Missing::Defaults),
    };
};

template <> struct Record<Autosave> {
    static constexpr std::string_view name = "struct Autosave";
    static constexpr std::array fields = {
        // An untitled project's record may leave its path out.
        field<&Autosave::original>("original", Missing::DefaultsInObject),
        field<&Autosave::saved_at>("saved_at"),
        field<&Autosave::version>("version"),
        field<&Autosave::project>("project"),
        // Last, and optional even in the array form: records written before
        // they were kept still read.
        field<&Autosave::writer>("writer", Missing::Defaults),
        field<&Autosave::base>("base", Missing::Defaults),
    };
};

std::expected<Autosave, ReadError> parse_autosave_json(std::string_view text) {
    return JsonReader::parse_whole<Autosave>(text, read_record<Autosave>);
}

std::string write_autosave_compact(const Autosave& record) {
    JsonWriter w(false);
    write_record(w, record);
    return std::move(w.out);
}

}  // namespace ovrane::model

#include "calc/workbook.h"

#include "calc/workbook/book.h"

namespace calc {

Workbook::Workbook(std::string_view name, std::string_view, std::string_view, std::string_view,
                   const base::Clock& clock)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = std::string(name);
  impl_->clock = &clock;
  impl_->sheets.push_back(Sheet{"Sheet1", {}, 0, 0});
}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

const std::string& Workbook::name() const { return impl_->name; }
size_t Workbook::sheet_count() const { return impl_->sheets.size(); }
const std::string& Workbook::sheet_name(size_t index) const { return impl_->sheets[index].name; }

base::Result<void> Workbook::rename_sheet(size_t, std::string_view) { return base::fail("not yet"); }
base::Result<void> Workbook::insert_sheet(size_t, std::string_view) { return base::fail("not yet"); }
base::Result<void> Workbook::set_input(size_t, uint64_t, uint64_t, std::string_view) { return base::fail("not yet"); }
void Workbook::evaluate() {}
std::optional<std::string> Workbook::formatted_value(size_t, uint64_t, uint64_t) const { return std::nullopt; }

}  // namespace calc

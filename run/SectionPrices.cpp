// The price recomputation as the sections carry it out: the two price fields read, the pure
// recomputation asked what to write, and its answer written.
#include "run/Sections.h"

namespace sostavo
{

namespace
{

StorageRule storageRuleOf(TableStore& table, const QString& field)
{
    return [table = &table, field = &field](const FieldValue& value) {
        return table->StoredValue(*field, value);
    };
}

} // namespace

PriceFields::PriceFields(TableStore& table, const QString& net, const QString& gross)
    : table(table), net(net), gross(gross), storage{storageRuleOf(table, net), storageRuleOf(table, gross)}
{
}

void recomputePrices(RunState& run, const PriceFields& fields, Currency newRate, Currency oldRate,
                     RecordPlace& place)
{
    PriceMode mode;
    if (run.view.isTicked(RunView::Tick::RadioButton1))
        mode = PriceMode::FromNet;
    else if (run.view.isTicked(RunView::Tick::RadioButton2))
        mode = PriceMode::Separation;
    else
        return;

    TableStore& record = fields.table;
    const FieldRead net = FieldRead::of([&] { return record.ReadField(fields.net); });
    const FieldRead gross = FieldRead::of([&] { return record.ReadField(fields.gross); });
    PriceWrites writes;
    place.wholeRecord();
    try {
        writes = Recompute(net, gross, fields.storage, newRate, oldRate, run.decimals, mode);
    } catch (const PriceFieldError& error) {
        place.field(error.field() == PriceField::Net ? fields.net : fields.gross);
        error.rethrow_nested();
    }
    if (writes.gross) {
        place.field(fields.gross);
        record.WriteField(fields.gross, *writes.gross);
    }
    if (writes.net) {
        place.field(fields.net);
        record.WriteField(fields.net, *writes.net);
    }
}

} // namespace sostavo

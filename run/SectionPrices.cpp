// The price recomputation as the sections carry it out: the two price fields read, the pure
// recomputation asked what to write, and its answer written.
#include "run/Sections.h"

#include "pricing/DoublePrices.h"

#include <optional>

namespace sostavo
{

namespace
{

// The rule keeps the addresses of the table and the field handle, not copies, so both must outlive
// it.
StorageRule storageRuleOf(TableStore& table, const FieldHandle& field)
{
    return [table = &table, field = &field](const FieldValue& value) {
        return table->StoredValue(*field, value);
    };
}

} // namespace

// The bare names in the initialisers are the text parameters, hence this-> for the handles. The
// handles must be declared before storage and onDoubles, which are built from them.
PriceFields::PriceFields(TableStore& table, const QString& net, const QString& gross)
    : table(table), net(table.Field(net)),
      gross(table.Field(gross)), storage{storageRuleOf(table, this->net), storageRuleOf(table, this->gross)},
      onDoubles(table.StoresDoubles(this->net) && table.StoresDoubles(this->gross))
{
}

// True means the record was noted as skipped. The place names the gross field before the read, so
// that an error there is reported with it.
bool leftForBlankGross(RunState& run, const PriceFields& fields, RecordPlace& place)
{
    if (!run.options.skipsBlankGross())
        return false;
    place.field(fields.gross.name());
    if (!fields.table.ReadField(fields.gross).isNull())
        return false;
    // The note is taken while the place still names the gross field; only then does it go back to
    // the whole record.
    run.skipped.push_back(place.note());
    place.wholeRecord();
    return true;
}

void recomputePrices(RunState& run, const PriceFields& fields, Currency newRate, Currency oldRate,
                     RecordPlace& place)
{
    if (!run.options.mode)
        return;
    const PriceMode mode = *run.options.mode;

    TableStore& record = fields.table;
    const FieldRead net = FieldRead::of([&] { return record.ReadField(fields.net); });
    const FieldRead gross = FieldRead::of([&] { return record.ReadField(fields.gross); });
    place.wholeRecord();
    // Taken only when both fields store doubles; these results are written without going through
    // the storage rules.
    if (fields.onDoubles) {
        // Nothing answered means an error, which the general recomputation below raises with its field.
        if (const std::optional<DoublePriceWrites> doubles =
                RecomputeDoubles(net, gross, newRate, oldRate, run.options.decimals, mode)) {
            if (doubles->gross) {
                place.field(fields.gross.name());
                record.WriteField(fields.gross, FieldValue::floating(*doubles->gross));
            }
            if (doubles->net) {
                place.field(fields.net.name());
                record.WriteField(fields.net, FieldValue::floating(*doubles->net));
            }
            // An answer with neither price set also ends here, leaving the record as it is.
            return;
        }
    }
    // Declared outside the try, so that only errors of the recomputation are caught, not those of
    // the writes below.
    PriceWrites writes;
    try {
        writes = Recompute(net, gross, fields.storage, newRate, oldRate, run.options.decimals, mode);
    } catch (const PriceFieldError& error) {
        // Points the place at the field that failed, then raises the original error nested in this
        // one, so the caller gets that error and not the wrapper.
        place.field(error.field() == PriceField::Net ? fields.net.name() : fields.gross.name());
        error.rethrow_nested();
    }
    // An empty price means no write to that field. The place is set before each write, so that a
    // refused one is reported under its own field.
    if (writes.gross) {
        place.field(fields.gross.name());
        record.WriteField(fields.gross, *writes.gross);
    }
    if (writes.net) {
        place.field(fields.net.name());
        record.WriteField(fields.net, *writes.net);
    }
}

} // namespace sostavo

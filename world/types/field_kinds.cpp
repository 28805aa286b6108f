// Sizes of the serialized field kinds inside component records.

#include "core/events/events.h"
#include "world/curves/curves.h"
#include "world/entity/entity.h"
#include "world/types/type_registry.h"

// Gives the bytes a field of this kind occupies in a record. For example, FIELD_FLOAT3 gives 12,
// the three floats of each Transform field.
size_t Field_KindSize(uint32_t kind) {
    switch (kind) {
    case FIELD_FLOAT: return 4;
    case FIELD_FLOAT2: return 8;
    case FIELD_FLOAT3: return 12;
    case FIELD_FLOAT4: return 16;
    case FIELD_BOOL: return 1;
    case FIELD_ENTITY: return sizeof(Entity);
    case FIELD_COLOR: return 16;
    case FIELD_TEXT: return FIELD_TEXT_BYTES;
    case FIELD_EVENT: return sizeof(EventField);
    case FIELD_MINMAX_CURVE: return sizeof(MinMaxCurve);
    case FIELD_MINMAX_GRADIENT: return sizeof(MinMaxGradient);
    // Kinds at or past FIELD_KIND_COUNT give 0.
    default: return kind < FIELD_KIND_COUNT ? 4 : 0;  // ints, ids and owned-store handles
    }
}

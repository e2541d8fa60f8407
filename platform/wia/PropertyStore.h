#pragma once
// Property storage by property id: the values an item holds, with the ids it
// lets the program write and a check of each written value.

#include "platform/wia/Wia.h"

#include <functional>
#include <map>

namespace wia
{

class CPropertyStore : public IWiaPropertyStorage
{
  public:
    // Answers S_OK to take the value, a failure to refuse it.
    using Check = std::function<HRESULT(const PROPVARIANT& value)>;
    // Computes a value at every read (the device's current state).
    using Reader = std::function<PROPVARIANT()>;

    void Define(PROPID id, PROPVARIANT value, Check check = nullptr);
    void DefineComputed(PROPID id, Reader reader);
    bool Has(PROPID id) const;
    PROPVARIANT Value(PROPID id) const;
    LONG Long(PROPID id, LONG fallback = 0) const;
    void Store(PROPID id, PROPVARIANT value);

    HRESULT ReadMultiple(const std::vector<PROPID>& ids, std::vector<PROPVARIANT>& values) override;
    HRESULT WriteMultiple(const std::vector<PROPID>& ids,
                          const std::vector<PROPVARIANT>& values) override;

  private:
    struct Entry
    {
        PROPVARIANT m_Value;
        Check m_Check;   // null: read-only
        Reader m_Reader; // set: computed, read-only
    };
    std::map<PROPID, Entry> m_Entries;
};

} // namespace wia

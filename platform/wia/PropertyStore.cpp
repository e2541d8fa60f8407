/*
 * Converts property values between their stored type and the number or text a caller asks for, and
 * keeps a table of entries by id. An entry holds either a plain value or a reader that runs at
 * every read; Value chooses between them, and Long and ReadMultiple go through it. Program writes
 * pass through WriteMultiple and its checks, while Define and Store set values directly.
 */
#include "platform/wia/PropertyStore.h"

#include <charconv>
#include <cstdio>

namespace wia
{

std::uint16_t PROPVARIANT::vt() const
{
    switch (m_Value.index())
    {
    case 1:
        return VT_I4;
    case 2:
        return VT_BSTR;
    case 3:
        return VT_CLSID;
    case 4:
        return VT_VECTOR | VT_UI1;
    default:
        return VT_EMPTY;
    }
}

// An empty value counts as 0. Text counts only when all of it is a number in range: "12" gives 12,
// while "12 ", "+12" and an overflowing number are a type mismatch. On failure out keeps what it
// had.
HRESULT ToLong(const PROPVARIANT& value, LONG& out)
{
    if (value.IsEmpty())
    {
        out = 0;
        return S_OK;
    }
    if (const LONG* number = std::get_if<LONG>(&value.m_Value))
    {
        out = *number;
        return S_OK;
    }
    if (const std::string* text = std::get_if<std::string>(&value.m_Value))
    {
        LONG parsed = 0;
        const char* end = text->data() + text->size();
        auto [ptr, ec] = std::from_chars(text->data(), end, parsed);
        if (ec == std::errc() && ptr == end && !text->empty())
        {
            out = parsed;
            return S_OK;
        }
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT ToText(const PROPVARIANT& value, std::string& out)
{
    switch (value.m_Value.index())
    {
    case 0:
        out.clear();
        return S_OK;
    case 1:
        out = std::to_string(std::get<LONG>(value.m_Value));
        return S_OK;
    case 2:
        out = std::get<std::string>(value.m_Value);
        return S_OK;
    case 3:
    {
        const GUID& g = std::get<GUID>(value.m_Value);
        char buf[40];
        std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                      unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3), g.Data4[0],
                      g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                      g.Data4[7]);
        out = buf;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

void CPropertyStore::Define(PROPID id, PROPVARIANT value, Check check)
{
    m_Entries[id] = Entry{std::move(value), std::move(check), nullptr};
}

void CPropertyStore::DefineComputed(PROPID id, Reader reader)
{
    m_Entries[id] = Entry{PROPVARIANT(), nullptr, std::move(reader)};
}

bool CPropertyStore::Has(PROPID id) const
{
    return m_Entries.count(id) != 0;
}

PROPVARIANT CPropertyStore::Value(PROPID id) const
{
    auto it = m_Entries.find(id);
    if (it == m_Entries.end())
        return PROPVARIANT();
    return it->second.m_Reader ? it->second.m_Reader() : it->second.m_Value;
}

// The fallback serves an unknown id or a value that is no number; an entry that exists but is
// empty gives 0.
LONG CPropertyStore::Long(PROPID id, LONG fallback) const
{
    LONG value = fallback;
    if (!Has(id) || FAILED(ToLong(Value(id), value)))
        return fallback;
    return value;
}

// Skips the check, and does nothing for an id not defined before.
void CPropertyStore::Store(PROPID id, PROPVARIANT value)
{
    auto it = m_Entries.find(id);
    if (it != m_Entries.end())
        it->second.m_Value = std::move(value);
}

HRESULT CPropertyStore::ReadMultiple(const std::vector<PROPID>& ids,
                                     std::vector<PROPVARIANT>& values)
{
    values.assign(ids.size(), PROPVARIANT());
    std::size_t found = 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        if (Has(ids[i]))
        {
            values[i] = Value(ids[i]);
            ++found;
        }
    }
    // S_FALSE only when ids were asked for and none is known; the places of unknown ids stay
    // empty.
    return found == ids.size() ? S_OK : (found == 0 ? S_FALSE : S_OK);
}

HRESULT CPropertyStore::WriteMultiple(const std::vector<PROPID>& ids,
                                      const std::vector<PROPVARIANT>& values)
{
    if (ids.size() != values.size())
        return E_INVALIDARG;
    // All ids and values are checked before the first is stored, so a refused write changes
    // nothing. A check that reads this store sees the values from before the call.
    for (std::size_t i = 0; i < ids.size(); ++i)
    {
        auto it = m_Entries.find(ids[i]);
        if (it == m_Entries.end() || !it->second.m_Check || it->second.m_Reader)
            return E_INVALIDARG;
        HRESULT hr = it->second.m_Check(values[i]);
        if (FAILED(hr))
            return hr;
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        m_Entries[ids[i]].m_Value = values[i];
    return S_OK;
}

} // namespace wia

-- Texts of the dialogs, read from the string table so that all texts stay in
-- one file (properties/strings.xml).
local texts = {}

-- The table's text of an id, as a Lua string.
function texts.get(id)
    local table = velm.misc.g_StringTable.Instance()
    return tostring(table.GetString(id))
end

-- A text with "$N" references expanded.
function texts.format(text)
    local table = velm.misc.g_StringTable.Instance()
    return tostring(table.FormatByStringsID(text))
end

return texts

-- Texts of the dialogs, read from the string table so that all texts stay in
-- one file (properties/strings.xml). The windows name theirs as "$N"; the
-- scripts name theirs here.
local texts = {}

-- The entries of the string table the scripts use.
texts.id = {
    name_missing = 103,
    name_taken = 104,
    remove_player = 105,   -- format: the player's name
    playing_now = 121,     -- format: the player's name
    last_player = 122,
    colors = {123, 124, 125, 126, 127},  -- the table colours the options offer, in order
    own_color = 128,
    date = 129,            -- format: day, month, year, hour, minute
}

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

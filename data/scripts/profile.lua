-- Players: choosing one, making a new one by typing a name, removing one.
local profile = {}

-- The longest name a player may type.
profile.MAX_NAME = 24

-- The game's profile manager.
function profile.manager()
    return kesta.misc.GetRepository().ProfileManager
end

-- A name as it is kept: no spaces around it, at most MAX_NAME characters.
function profile.clean_name(name)
    name = tostring(name or ""):gsub("^%s+", ""):gsub("%s+$", "")
    return name:sub(1, profile.MAX_NAME)
end

-- The players as a list of {guid, name}, ordered by name.
function profile.list()
    local m = profile.manager()
    local out = {}
    for i = 0, m.GetProfileAmount() - 1 do
        local guid = tostring(m.GetProfileGUID(i))
        out[#out + 1] = {guid = guid, name = tostring(m.GetProfileName(guid))}
    end
    table.sort(out, function(a, b)
        if a.name:lower() ~= b.name:lower() then return a.name:lower() < b.name:lower() end
        return a.guid < b.guid
    end)
    return out
end

function profile.current_guid()
    return tostring(profile.manager().GetCurrentProfileGUID())
end

-- Makes a player of that name current; nil and the id of the reason's text
-- when the name cannot be used.
function profile.create(name)
    name = profile.clean_name(name)
    if name == "" then return nil, texts.id.name_missing end
    for _, p in ipairs(profile.list()) do
        if p.name:lower() == name:lower() then return nil, texts.id.name_taken end
    end
    return tostring(profile.manager().AddProfile(name))
end

-- ---- the new player dialog ----

-- The dialog that asks a new player's name. The result is 1 when a player was
-- made; closed without a name, nothing is made and what asked for a player
-- does not go on.
function profile.run_create_new_profile_dialog(parent)
    local window = dialogs.load("new_profile")
    local result = 0
    if window ~= nil and parent ~= nil then
        local edit = dialogs.widget(window.get(), "name", velm.gui.CEditWidget)
        if edit then
            edit.SetMaxChars(profile.MAX_NAME)
            window.get().SetChildFocused(edit)
        end
        result = dialogs.run(parent, window)
    end
    return result
end

new_profile_window = dialogs.handlers({})

-- The name typed so far.
function new_profile_window.typed_name(window)
    local edit = dialogs.widget(window, "name", velm.gui.CEditWidget)
    return edit and tostring(edit.GetText()) or ""
end

function new_profile_window.accept(window)
    local guid, reason = profile.create(new_profile_window.typed_name(window))
    if guid then
        window.EndModal(1)
    else
        dialogs.set_text(window, "message", texts.get(reason))
    end
end

function new_profile_window.OnChildAction(window, action, sender)
    local id = dialogs.pressed(action, sender)
    if id == "ok" then
        new_profile_window.accept(window)
    elseif id == "cancel" then
        window.EndModal(0)
    elseif sender ~= nil and tostring(action) == "text_changed" then
        dialogs.set_text(window, "message", " ")
    end
end

new_profile_window.OnKeyDown = dialogs.key_handler(new_profile_window.accept, dialogs.ender(0))

-- ---- the players dialog ----

-- Changes made in the players dialog go to an edit copy of the list: Choose
-- keeps them, Close and Escape drop them all.
profiles_window = dialogs.handlers({})

-- The players the list shows, line by line (line i + 1 of the table).
local shown = {}

local function players_list(window)
    return dialogs.widget(window, "players", velm.gui.CListWidget)
end

local function set_message(window, text)
    dialogs.set_text(window, "message", text or " ")
end

-- Fills the list with the players, the current one selected.
function profiles_window.fill(window)
    local list = players_list(window)
    shown = profile.list()
    local current = profile.current_guid()
    local m = profile.manager()
    local name = tostring(m.GetProfileName(current))
    local label = dialogs.widget(window, "current", velm.gui.CLabelWidget)
    if label then
        local format = texts.get(texts.id.playing_now)
        dialogs.fit_text(label, name, function(s) return string.format(format, s) end)
    end
    if list == nil then return end
    list.ClearLines()
    local selected = -1
    for i, p in ipairs(shown) do
        list.AddLine(p.name)
        if p.guid == current then selected = i - 1 end
    end
    -- Once every line is in: the bar, when it shows, narrows them all.
    for i = 0, #shown - 1 do dialogs.fit_text(list.GetLineLabel(i).get(), shown[i + 1].name) end
    list.SelectLine(selected, false)
end

-- The player the list shows selected (nil when none is).
function profiles_window.selected(window)
    local list = players_list(window)
    if list == nil then return nil end
    return shown[list.GetSelectedLine() + 1]
end

function profile.run_profiles_dialog(menu)
    local parent = menu and menu.get()
    local window = dialogs.load("profiles")
    if window == nil or parent == nil then return end
    local m = profile.manager()
    m.Copy()
    profiles_window.fill(window.get())
    if dialogs.run(parent, window) == 1 then m.Apply() else m.Cancel() end
    shown = {}
end

function profiles_window.choose(window)
    local p = profiles_window.selected(window)
    if p then profile.manager().SetCurrentProfile(p.guid) end
    window.EndModal(1)
end

function profiles_window.remove(window)
    local p = profiles_window.selected(window)
    if p == nil then return end
    if #shown < 2 then
        set_message(window, texts.get(texts.id.last_player))
        return
    end
    if not dialogs.confirm(window, texts.get(texts.id.remove_player), p.name) then return end
    local m = profile.manager()
    m.RemoveProfile(p.guid)
    -- The player who is removed cannot stay current.
    if p.guid == profile.current_guid() then
        m.SetCurrentProfile(profile.list()[1].guid)
    end
    profiles_window.fill(window)
    set_message(window)
end

function profiles_window.OnChildAction(window, action, sender)
    local id = dialogs.pressed(action, sender)
    if id == "choose" then
        profiles_window.choose(window)
    elseif id == "new" then
        set_message(window)
        if profile.run_create_new_profile_dialog(window) == 1 then profiles_window.fill(window) end
    elseif id == "remove" then
        profiles_window.remove(window)
    elseif id == "close" then
        window.EndModal(0)
    elseif sender ~= nil and tostring(action) == "line_selected" then
        set_message(window)
    end
end

profiles_window.OnKeyDown = dialogs.key_handler(profiles_window.choose, dialogs.ender(0))

return profile

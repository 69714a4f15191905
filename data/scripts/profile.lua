-- Players: choosing one, making a new one by typing a name, removing one.
local profile = {}

-- The game's profile manager.
function profile.manager()
    return kesta.misc.GetRepository().ProfileManager
end

-- A name as it is kept: no spaces around it, at most 24 characters.
function profile.clean_name(name)
    name = tostring(name or ""):gsub("^%s+", ""):gsub("%s+$", "")
    return name:sub(1, 24)
end

-- The players as a list of {guid, name}, in the manager's order.
function profile.list()
    local m = profile.manager()
    local out = {}
    for i = 0, m.GetProfileAmount() - 1 do
        local guid = tostring(m.GetProfileGUID(i))
        out[#out + 1] = {guid = guid, name = tostring(m.GetProfileName(guid))}
    end
    return out
end

-- Makes a player of that name current, new or existing; nil and the id of the
-- reason's text when the name cannot be used.
function profile.create(name)
    name = profile.clean_name(name)
    if name == "" then return nil, 103 end
    for _, p in ipairs(profile.list()) do
        if p.name:lower() == name:lower() then return nil, 104 end
    end
    local guid = tostring(profile.manager().AddProfile(name))
    return guid
end

-- The typed text of the window's name field, when the field can be read.
local function typed_name(window)
    if velm.gui.CEditWidget == nil then return nil end
    local edit = dialogs.widget(window, "name", velm.gui.CEditWidget)
    return edit and tostring(edit.GetText())
end

-- The dialog that asks a new player's name; the result is 1 when a player
-- was made.
function profile.run_create_new_profile_dialog(parent)
    local window = dialogs.load("new_profile")
    if window == nil or parent == nil then
        -- Without the dialog the game still needs a player.
        if tostring(profile.manager().GetCurrentProfileGUID()) == "" then profile.create(texts.get(102)) end
        return 0
    end
    return dialogs.run(parent, window)
end

new_profile_window = {}
function new_profile_window.accept(window)
    local name = typed_name(window) or texts.get(102)
    local guid, reason = profile.create(name)
    if guid then
        window.EndModal(1)
    else
        dialogs.set_text(window, "message", texts.get(reason))
    end
end
function new_profile_window.OnChildAction(window, action, sender)
    if tostring(action) ~= "pressed" or sender == nil then return end
    local id = tostring(sender.GetId())
    if id == "ok" then new_profile_window.accept(window) elseif id == "cancel" then window.EndModal(0) end
end
function new_profile_window.OnKeyDown(window, key, modifiers, data, broadcast)
    if key == 13 then new_profile_window.accept(window) return true end
    if key == 27 then window.EndModal(0) return true end
    return window.SuperOnKeyDown(key, modifiers, data, broadcast)
end

-- The players dialog: the list of players, with buttons to choose, add and
-- remove one.
local players_window = nil

local function fill_players(window)
    local list = velm.gui.CListWidget and dialogs.widget(window, "players", velm.gui.CListWidget)
    local names = {}
    for _, p in ipairs(profile.list()) do names[#names + 1] = p.name end
    if list and list.Clear and list.AddItem then
        list.Clear()
        for _, n in ipairs(names) do list.AddItem(n) end
    end
    local m = profile.manager()
    dialogs.set_text(window, "current", tostring(m.GetProfileName(m.GetCurrentProfileGUID())))
end

function profile.run_profiles_dialog(menu)
    local window = dialogs.load("profiles")
    if window == nil or menu == nil then return end
    players_window = window
    fill_players(window.get())
    dialogs.run(menu.get(), window)
    players_window = nil
end

profiles_window = {}
-- The player the list shows selected, or the current one.
function profiles_window.selected(window)
    local list = velm.gui.CListWidget and dialogs.widget(window, "players", velm.gui.CListWidget)
    local players = profile.list()
    if list and list.GetSelected then
        local p = players[list.GetSelected() + 1]
        if p then return p end
    end
    local guid = tostring(profile.manager().GetCurrentProfileGUID())
    for _, p in ipairs(players) do if p.guid == guid then return p end end
    return nil
end
function profiles_window.OnChildAction(window, action, sender)
    if tostring(action) ~= "pressed" or sender == nil then return end
    local id = tostring(sender.GetId())
    local m = profile.manager()
    if id == "choose" then
        local p = profiles_window.selected(window)
        if p then m.SetCurrentProfile(p.guid) end
        window.EndModal(1)
    elseif id == "new" then
        profile.run_create_new_profile_dialog(window)
        fill_players(window)
    elseif id == "remove" then
        local p = profiles_window.selected(window)
        if p and dialogs.confirm(window, texts.format("$105")) then
            m.RemoveProfile(p.guid)
            fill_players(window)
        end
    elseif id == "close" then
        window.EndModal(0)
    end
end
function profiles_window.OnKeyDown(window, key, modifiers, data, broadcast)
    if key == 27 then window.EndModal(0) return true end
    return window.SuperOnKeyDown(key, modifiers, data, broadcast)
end

return profile

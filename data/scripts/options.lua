-- The options dialog: music and sound volume, full screen, custom cursor and
-- table colour. Changes show at once; Cancel puts everything back.
local options = {}

-- Every value the dialog may change.
function options.snapshot(o)
    local c = o.GetBackgroundColor()
    return {
        music = o.GetMusicVolume(),
        sound = o.GetSoundVolume(),
        full_screen = o.GetFullScreen(),
        cursor = o.GetGameCursor(),
        color = velm.graphics.Color(c.Red, c.Green, c.Blue, c.Alpha),
    }
end

-- Puts the values of a snapshot back and applies them.
function options.restore(o, s)
    o.SetMusicVolume(s.music)
    o.SetSoundVolume(s.sound)
    o.SetFullScreen(s.full_screen)
    o.SetGameCursor(s.cursor)
    o.SetBackgroundColor(s.color)
    o.Apply()
end

-- The table colours the dialog offers, in order.
options.colors = {
    {46, 74, 58}, {38, 52, 82}, {84, 50, 44}, {60, 60, 64}, {92, 78, 52},
}

-- The next colour of the list after c (the first one when c is not listed).
function options.next_color(c)
    for i, rgb in ipairs(options.colors) do
        if c.Red == rgb[1] and c.Green == rgb[2] and c.Blue == rgb[3] then
            local n = options.colors[i % #options.colors + 1]
            return velm.graphics.Color(n[1], n[2], n[3], 255)
        end
    end
    local n = options.colors[1]
    return velm.graphics.Color(n[1], n[2], n[3], 255)
end

-- The record the open dialog edits.
local current = nil

local function show(window, o)
    local w = window.get()
    local music = dialogs.widget(w, "music", velm.gui.CSliderWidget)
    if music then music.SetValue(o.GetMusicVolume(), false) end
    local sound = dialogs.widget(w, "sound", velm.gui.CSliderWidget)
    if sound then sound.SetValue(o.GetSoundVolume(), false) end
    local full = dialogs.widget(w, "full_screen", velm.gui.CCheckboxWidget)
    if full then full.Check(o.GetFullScreen()) end
    local cursor = dialogs.widget(w, "game_cursor", velm.gui.CCheckboxWidget)
    if cursor then cursor.Check(o.GetGameCursor()) end
end

-- Runs the dialog on the options record o; from_game tells whether the game
-- window opened it. 1 when the player kept the changes, 0 when cancelled.
function options.RunOptions(parent, o, from_game)
    if o == nil then return 0 end
    local before = options.snapshot(o)
    local window = dialogs.load("options")
    if window == nil or parent == nil then return 0 end
    current = o
    show(window, o)
    local result = dialogs.run(parent, window)
    current = nil
    if result == 1 then
        o.Apply()
        return 1
    end
    options.restore(o, before)
    return 0
end

-- The handlers of the options window.
options_window = {}
function options_window.OnChildAction(window, action, sender)
    if sender == nil or current == nil then return end
    local id = tostring(sender.GetId())
    action = tostring(action)
    if action == "value_changed" then
        local slider = __cast(sender, velm.gui.CSliderWidget)
        if id == "music" then current.SetMusicVolume(slider.GetValue()) end
        if id == "sound" then current.SetSoundVolume(slider.GetValue()) end
        current.Apply()
    elseif action == "check_changed" then
        local box = __cast(sender, velm.gui.CCheckboxWidget)
        if id == "full_screen" then current.SetFullScreen(box.IsChecked()) end
        if id == "game_cursor" then current.SetGameCursor(box.IsChecked()) end
        current.Apply()
    elseif action == "pressed" then
        if id == "color" then
            current.SetBackgroundColor(options.next_color(current.GetBackgroundColor()))
            current.Apply()
        elseif id == "ok" then
            window.EndModal(1)
        elseif id == "cancel" then
            window.EndModal(0)
        end
    end
end
function options_window.OnKeyDown(window, key, modifiers, data, broadcast)
    if key == 27 then window.EndModal(0) return true end
    return window.SuperOnKeyDown(key, modifiers, data, broadcast)
end

return options

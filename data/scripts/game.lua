-- Dates of played puzzles: the game asks for the current date and for the text
-- of a stored one.
local game = {}

-- Fills a Time record with the local date and time now.
function game.GetDataTime(t)
    if t == nil then return end
    local now = os.date("*t")
    t.wYear = now.year
    t.wMonth = now.month
    t.wDayOfWeek = now.wday - 1
    t.wDay = now.day
    t.wHour = now.hour
    t.wMinute = now.min
    t.wSecond = now.sec
    t.wMilliseconds = 0
end

-- The text of a Time record: day, month, year and time of day as the string
-- table lays them out; an empty text for a record that was never set.
function game.GetDataString(t)
    if t == nil or t.wYear == 0 then return "" end
    return string.format(texts.get(texts.id.date), t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute)
end

return game

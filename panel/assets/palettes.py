"""The three theme palettes, shared by the style-sheet and the picture generators."""

SHARED = {
    "text": "#33475B",
    "muted": "#8396AE",
    "disabled": "#B9C4D3",
    "success": "#25A55F",
    "warning": "#DD7920",
    "white": "#FFFFFF",
}

THEMES = {
    "blue": {"primary": "#2F7BEA", "dark": "#1F5FC2", "light": "#EAF2FE", "border": "#D3E2FA"},
    "green": {"primary": "#21A366", "dark": "#17804F", "light": "#E7F7EF", "border": "#CDEBDC"},
    "pink": {"primary": "#E5618E", "dark": "#C44772", "light": "#FDEDF3", "border": "#F6D3E0"},
}


def palette(theme):
    """Every colour of one theme, by name, as "#RRGGBB"."""
    return {**SHARED, **THEMES[theme]}

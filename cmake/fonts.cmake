# The game's fonts come from Debian's fonts-inter (CFF-flavoured OpenType);
# the build copies them into the data folder under the game's names, since
# the font reader goes by content, not by extension. DejaVu Sans from
# fonts-dejavu-core ships beside them as the face the table falls back on
# when one of its own is missing; tests also use it for TrueType outlines.
find_file(KST_FONT_INTER_REGULAR Inter-Regular.otf PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH)
find_file(KST_FONT_INTER_SEMIBOLD Inter-SemiBold.otf PATHS /usr/share/fonts/opentype/inter NO_DEFAULT_PATH)
if(NOT KST_FONT_INTER_REGULAR OR NOT KST_FONT_INTER_SEMIBOLD)
  message(FATAL_ERROR "The game's fonts are missing: Inter-Regular.otf and Inter-SemiBold.otf come from "
                      "Debian's fonts-inter package (apt-get install fonts-inter, or run tools/setup.sh).")
endif()
find_file(KST_FONT_DEJAVU_SANS DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
if(NOT KST_FONT_DEJAVU_SANS)
  message(FATAL_ERROR "The game's fallback font is missing: DejaVuSans.ttf comes from Debian's "
                      "fonts-dejavu-core package (apt-get install fonts-dejavu-core, or run tools/setup.sh).")
endif()

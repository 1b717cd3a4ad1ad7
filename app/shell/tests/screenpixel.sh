#!/bin/sh
# Usage: screenpixel.sh X Y OUT
# One pixel of the X screen, as ImageMagick's text form ("0,0: (r,g,b)  #RRGGBB ...").
import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- > "$3"

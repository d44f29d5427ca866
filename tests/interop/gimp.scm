; GIMP's routes through a picture, for the interop tests; gimp.sh calls them in batch mode.
; A line is (x0 y0 x1 y1 value); the pencil draws one-pixel lines in the colour of
; palette entry `value`, as a user picks it from the image's colormap.

(define (open-picture path)
  (car (gimp-file-load RUN-NONINTERACTIVE path path)))

(define (layer-of image)
  (car (gimp-image-get-active-drawable image)))

(define (export-picture image path)
  (gimp-file-save RUN-NONINTERACTIVE image (layer-of image) path path)
  (gimp-image-delete image))

(define (palette-colour colormap value)
  (list (vector-ref colormap (* 3 value))
        (vector-ref colormap (+ (* 3 value) 1))
        (vector-ref colormap (+ (* 3 value) 2))))

(define (draw-lines image colormap lines)
  (gimp-context-set-brush "2. Hardness 100")
  (gimp-context-set-brush-size 1)
  (gimp-context-set-paint-mode LAYER-MODE-NORMAL)
  (gimp-context-set-opacity 100)
  (for-each
   (lambda (line)
     (let ((x0 (+ (list-ref line 0) 0.5)) (y0 (+ (list-ref line 1) 0.5))
           (x1 (+ (list-ref line 2) 0.5)) (y1 (+ (list-ref line 3) 0.5)))
       (gimp-context-set-foreground (palette-colour colormap (list-ref line 4)))
       (gimp-pencil (layer-of image) 4 (vector x0 y0 x1 y1))))
   lines))

(define (colormap-of image)
  (cadr (gimp-image-get-colormap image)))

; The pixel values as raw bytes, and "type width height palette-entries" beside them.
(define (route-read source target lines)
  (let* ((image (open-picture source))
         (info (open-output-file (string-append target ".info"))))
    (display (car (gimp-image-base-type image)) info)
    (display " " info)
    (display (car (gimp-image-width image)) info)
    (display " " info)
    (display (car (gimp-image-height image)) info)
    (display " " info)
    (display (/ (car (gimp-image-get-colormap image)) 3) info)
    (newline info)
    (close-output-port info)
    (file-raw-save2 RUN-NONINTERACTIVE image (layer-of image) target target 0 0)
    (gimp-image-delete image)))

; Image > Mode > RGB, then each pixel's red, green and blue as raw bytes.
(define (route-read-rgb source target lines)
  (let ((image (open-picture source)))
    (gimp-image-convert-rgb image)
    (file-raw-save2 RUN-NONINTERACTIVE image (layer-of image) target target 0 0)
    (gimp-image-delete image)))

; The pencil in Indexed mode, then a plain export.
(define (route-pencil source target lines)
  (let ((image (open-picture source)))
    (draw-lines image (colormap-of image) lines)
    (export-picture image target)))

; Image > Mode > RGB, the pencil, export.
(define (route-rgb source target lines)
  (let* ((image (open-picture source)) (colormap (colormap-of image)))
    (gimp-image-convert-rgb image)
    (draw-lines image colormap lines)
    (export-picture image target)))

; As route-rgb, then Image > Mode > Indexed with an optimum palette of up to 256
; colours: the picture's few colours are all that it keeps.
(define (route-indexed source target lines)
  (let* ((image (open-picture source)) (colormap (colormap-of image)))
    (gimp-image-convert-rgb image)
    (draw-lines image colormap lines)
    (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 256
                                FALSE FALSE "")
    (export-picture image target)))

; A palette of the colormap's entries in their order, as Import Palette makes one from
; the picture while it is still Indexed.
(define (palette-of colormap)
  (let ((palette (car (gimp-palette-new "tile values"))))
    (let add ((entry 0))
      (when (< entry (/ (vector-length colormap) 3))
        (gimp-palette-add-entry palette "" (palette-colour colormap entry))
        (add (+ entry 1))))
    palette))

; As route-rgb, then back to Indexed with that palette as a custom palette, unused
; colours kept: the values come back.
(define (route-rgb-custom-palette source target lines)
  (let* ((image (open-picture source)) (colormap (colormap-of image)))
    (gimp-image-convert-rgb image)
    (draw-lines image colormap lines)
    (gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-CUSTOM 256
                                FALSE FALSE (palette-of colormap))
    (export-picture image target)))
